/*
 * Builds the document information dialog from two framed groups of right-aligned captions and
 * selectable, wrapping value labels, and fills the value labels from Information each time the
 * dialog is shown. The constructor creates every label through Group, which writes each new label
 * into the member pointer its row names. FormShow depends on that, so it may run only after
 * construction, which showEvent guarantees. The character count row is built like the others and
 * then hidden together with its caption.
 */
#include "ui/dialogs/pdfinformation.h"

#include "ui/qtext.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// One row of a group. Caption is the caption text, Value receives the new value label, and the
// optional CaptionLabel receives the caption label so the caller can reach it later.
struct TRow {
  const char* Caption;
  QLabel** Value;
  QLabel** CaptionLabel = nullptr;
};

// A framed group of caption and value rows; the labels made go to the
// rows' pointers.
QFrame* Group(QWidget* parent, const std::vector<TRow>& rows) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  auto* grid = new QGridLayout(frame);
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(0, 150);  // both groups' captions in one column
  int r = 0;
  for (const TRow& row : rows) {
    QLabel** label = row.Value;
    auto* c = new QLabel(QString::fromUtf8(row.Caption), frame);
    // Only rows that ask for their caption label get it. Any other caption label is reachable only
    // through the frame that parents it.
    if (row.CaptionLabel) *row.CaptionLabel = c;
    c->setAlignment(Qt::AlignRight | Qt::AlignTop);
    *label = new QLabel(frame);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*label)->setWordWrap(true);
    // Captions go in column 0 and values in the stretching column 1, one grid row per TRow in the
    // order given. For example, the third row lands in grid row 2.
    grid->addWidget(c, r, 0);
    grid->addWidget(*label, r, 1);
    ++r;
  }
  return frame;
}

}  // namespace

TfrmPDFInformation::TfrmPDFInformation(const TPdfInformation& information, QWidget* parent)
    : QDialog(parent), Information(information) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("PDF 정보"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  resize(728, 408);

  auto* layout = new QVBoxLayout(this);
  // Each row stores its new value label in the named member, so &lbFileName receives the label
  // beside "파일:". Every lb pointer FormShow uses is set by these two calls.
  layout->addWidget(Group(this, {{"파일:", &lbFileName},
                                 {"작성자:", &lbAuthor},
                                 {"제목:", &lbTitle},
                                 {"주제:", &lbSubject},
                                 {"키워드:", &lbKeywords},
                                 {"작성일자:", &lbCreationDate},
                                 {"수정일자:", &lbModifiedDate},
                                 {"응용 프로그램:", &lbCreator},
                                 {"PDF 변환 소프트웨어:", &lbProducer}}));
  // Receives the caption label of the character count row so it can be hidden along with its value
  // label.
  QLabel* characterCaption = nullptr;
  layout->addWidget(Group(this, {{"PDF 버전:", &lbPdfVersion},
                                 {"페이지 크기:", &lbPageSize},
                                 {"페이지 수:", &lbPageCount},
                                 {"글자 수:", &lbCharacterCount, &characterCaption}}));
  // The character count row stays hidden.
  lbCharacterCount->hide();
  characterCaption->hide();
  layout->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("확인"), this);
  Button1->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// Rewrites every label from Information, so changes to Information or CharacterCount made before a
// showing appear at that showing. The two counts are shown as decimal text.
void TfrmPDFInformation::FormShow() {
  lbFileName->setText(Q(Information.FileName));
  lbAuthor->setText(Q(Information.Author));
  lbTitle->setText(Q(Information.Title));
  lbSubject->setText(Q(Information.Subject));
  lbKeywords->setText(Q(Information.Keywords));
  lbCreationDate->setText(Q(Information.CreationDate));
  lbModifiedDate->setText(Q(Information.ModifiedDate));
  lbCreator->setText(Q(Information.Creator));
  lbProducer->setText(Q(Information.Producer));
  lbPdfVersion->setText(Q(Information.PdfVersion));
  lbPageSize->setText(Q(Information.PageSize));
  lbPageCount->setText(QString::number(Information.PageCount));
  lbCharacterCount->setText(QString::number(CharacterCount));
}

// Fills the labels before the base class shows the window, so the first painted frame already
// holds the values.
void TfrmPDFInformation::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}
