/*
 * Builds the about dialog: a fixed-size box that is freed when closed, with a title block, credit
 * lines and a usage hint. The homepage and OCR labels act as links. The dialog installs itself as
 * their event filter, and on a mouse-button release it opens the matching address through
 * Dialogs().OpenDocument inside RunCommand. The OK button closes the dialog with accept.
 */
#include "ui/dialogs/about.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialogs/dialogs.h"

namespace {
// A sunken horizontal rule owned by the parent, used to divide the dialog's sections.
QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}
}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  // The dialog deletes itself when closed, so callers must not use the pointer after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("RAZ ar 프로그램에 대하여..."));
  // Keeps only the title bar and close button, with a fixed-size hint, to match setFixedSize
  // below.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(512, 303);

  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));
  icon->setFixedSize(32, 32);
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout();
  auto* title = new QLabel(QStringLiteral("RAZ ar 프로그램"), this);
  QFont tf(QStringLiteral("맑은 고딕"));
  tf.setPixelSize(16);
  tf.setBold(true);
  title->setFont(tf);
  lines->addWidget(title);
  lines->addWidget(new QLabel(QStringLiteral("버전: 1.6"), this));
  lines->addWidget(new QLabel(QStringLiteral("만든 날짜: 2025-10-20"), this));
  lbHomepage = new QLabel(QStringLiteral("홈페이지: ") + QString::fromLatin1(HomepageUrl), this);
  lbHomepage->setCursor(Qt::PointingHandCursor);
  // Routes this label's mouse events to eventFilter, which turns a release into opening
  // HomepageUrl.
  lbHomepage->installEventFilter(this);
  lines->addWidget(lbHomepage);
  lines->addWidget(new QLabel(QStringLiteral("전자우편: 홈페이지의 문의 게시판을 이용해 주세요."), this));
  head->addLayout(lines, 1);
  layout->addLayout(head);
  layout->addWidget(Separator(this));
  layout->addWidget(new QLabel(QStringLiteral("아이콘: 프로그램에 쓰인 아이콘은 각 제작자의 무료 아이콘 세트입니다."), this));
  layout->addWidget(new QLabel(QStringLiteral("PDF 한글 글꼴: 나눔고딕(NanumGothic), Noto 글꼴"), this));
  lbOCR = new QLabel(QStringLiteral("OCR은 오픈소스인 Tesseract를 사용합니다."), this);
  lbOCR->setCursor(Qt::PointingHandCursor);
  lbOCR->installEventFilter(this);
  layout->addWidget(lbOCR);
  layout->addWidget(Separator(this));
  auto* usage = new QLabel(
      QStringLiteral("PDF 파일을 열고 F5로 현재 페이지를, F9로 문서 전체를 번역합니다."), this);
  usage->setWordWrap(true);
  layout->addWidget(usage);
  layout->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("확인"), this);
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  // Acts on release rather than press, matching an ordinary click. Any other event type passes
  // through unchanged.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lbHomepage) RunCommand([this] { lbHomepageClick(); });
    else if (watched == lbOCR) RunCommand([this] { lbOCRClick(); });
  }
  // The base result is returned, so the labels still receive their events after the address is
  // opened.
  return QDialog::eventFilter(watched, event);
}

void TfrmAbout::lbHomepageClick() { Dialogs().OpenDocument(HomepageUrl); }

void TfrmAbout::lbOCRClick() { Dialogs().OpenDocument(OCRUrl); }
