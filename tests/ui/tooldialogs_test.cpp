// The merge, image and document information dialogs, scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdfdocument.h"
#include "scripteddialogs.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/dialogs/image2pdf.h"
#include "ui/dialogs/pdfinformation.h"
#include "ui/dialogs/pdfmerge.h"

namespace fs = std::filesystem;

namespace {

// Builds a PDF with the given number of pages, each page drawing the name as text, and writes it
// as name.pdf in dir.
std::string PdfOfPages(const TempDir& dir, const std::string& name, int pages) {
  TRawPdf raw;
  for (int p = 0; p < pages; ++p) raw.AddPage("BT /F1 20 Tf 72 700 Td (" + name + ") Tj ET");
  const std::string file = dir.File(name + ".pdf");
  WriteFileText(file, raw.Bytes());
  return file;
}

// Opens the file through TPdf and returns its page count, so the output is checked apart from the
// dialog that wrote it.
int PageCount(const std::string& file) {
  TPdf pdf;
  pdf.SetFileName(file);
  pdf.SetActive(true);
  return pdf.GetPageCount();
}

// Adds each file with one click of the add button.
void AddFiles(TScriptedDialogs& dialogs, QToolButton* add, const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    // The answer is queued before the click because the add button's file dialog takes it during
    // click().
    dialogs.FileAnswers.push_back(f);
    add->click();
  }
}

// True only when all four controls match expected, so one call checks that moving, removing and
// the action are all on or all off.
bool States(const TFileListDialog& d, bool expected) {
  return d.SpeedButtonDown->isEnabled() == expected && d.SpeedButtonUp->isEnabled() == expected &&
         d.SpeedButtonRemove->isEnabled() == expected && d.btnAction->isEnabled() == expected;
}

}  // namespace

TEST(PdfMergeDialog, ButtonsOrderAndMerge) {
  TScriptedDialogs dialogs;
  TempDir dir;
  // The QPointer turns null if the dialog deletes itself, which later checks rely on.
  QPointer<TfrmPDFMerge> merge = new TfrmPDFMerge(dialogs);
  EXPECT_EQ(merge->windowTitle(), "PDF 합치기");
  EXPECT_EQ(merge->btnMerge->text(), "합치기");
  EXPECT_EQ(merge->SpeedButtonAddPDF->toolTip(), "PDF 파일 추가");
  // Page counts 3, 1 and 5 add up to 9, so the merged count shows that all three files were
  // joined.
  const std::string a = PdfOfPages(dir, "a", 3), b = PdfOfPages(dir, "b", 1), c = PdfOfPages(dir, "c", 5);
  AddFiles(dialogs, merge->SpeedButtonAddPDF, {a});
  EXPECT_TRUE(States(*merge, false));  // one file: nothing to merge yet
  AddFiles(dialogs, merge->SpeedButtonAddPDF, {c, b});
  EXPECT_TRUE(States(*merge, true));
  // c, b -> b, c: Down on the second, Up on the first and Down on the last do nothing.
  merge->SetSelectedIndex(1);
  // Down on index 1 swaps c and b, giving a, b, c.
  merge->SpeedButtonDown->click();
  EXPECT_EQ(merge->Files(), (std::vector<std::string>{a, b, c}));
  merge->SetSelectedIndex(0);
  // Up on the first entry and Down on the last are no-ops, so the order must be unchanged
  // afterwards.
  merge->SpeedButtonUp->click();
  merge->SetSelectedIndex(2);
  merge->SpeedButtonDown->click();
  EXPECT_EQ(merge->Files(), (std::vector<std::string>{a, b, c}));

  // The output file is queued as the answer to the save dialog the merge opens.
  dialogs.FileAnswers.push_back(dir.File("merged.pdf"));
  merge->btnMerge->click();
  ASSERT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"PDF 합치기를 정상적으로 완료하였습니다."}));
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(dialogs.FileDialogs.back().DefaultExt, ".pdf");
  EXPECT_EQ(PageCount(dir.File("merged.pdf")), 9);
  // After a merge the progress bar is turned off and reset to 0.
  EXPECT_FALSE(merge->ProgressBar->isEnabled());
  EXPECT_EQ(merge->ProgressBar->value(), 0);
  // The dialog stays open with its list for another merge.
  EXPECT_EQ(merge->Files().size(), 3u);
  // A successful merge leaves the dialog alive, so it is deleted here.
  delete merge;
}

TEST(PdfMergeDialog, FailuresSaveNothing) {
  TScriptedDialogs dialogs;
  TempDir dir;
  QPointer<TfrmPDFMerge> merge = new TfrmPDFMerge(dialogs);
  const std::string a = PdfOfPages(dir, "a", 2);
  // An encrypted copy that needs the password "pw"; the merge cannot read it, and its error names
  // this file.
  WriteFileText(dir.File("locked.pdf"), EncryptPdf(ReadFileText(a), "pw"));
  AddFiles(dialogs, merge->SpeedButtonAddPDF, {a, dir.File("locked.pdf")});
  merge->btnMerge->click();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_NE(dialogs.Messages[0].Text.find(dir.File("locked.pdf")), std::string::npos);
  EXPECT_EQ(dialogs.FileDialogs.size(), 2u);  // the two adds; no save dialog

  // Cancelled save: nothing written, no success message.
  merge->SetSelectedIndex(1);
  // The locked file is removed, leaving a; no save answer is queued, so the save dialog is
  // cancelled.
  merge->SpeedButtonRemove->click();
  dialogs.Messages.clear();
  merge->btnMerge->click();
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(dialogs.FileDialogs.size(), 3u);

  // A list emptied by removals merges nothing, asks nothing and says why.
  merge->SetSelectedIndex(0);
  // This removes the last entry, yet the buttons stay on, so the merge itself must notice the
  // empty list.
  merge->SpeedButtonRemove->click();
  EXPECT_TRUE(States(*merge, true));
  merge->btnMerge->click();
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"합칠 PDF 파일이 없습니다. PDF 파일을 추가하세요."}));
  // The empty list opens no save dialog; the count stays at 3.
  EXPECT_EQ(dialogs.FileDialogs.size(), 3u);

  // A write error is reported with the system's reason.
  dialogs.Messages.clear();
  AddFiles(dialogs, merge->SpeedButtonAddPDF, {a});
  // The folder does not exist, so writing the merged file fails after the save dialog answers.
  dialogs.FileAnswers.push_back(dir.File("no/such/folder/out.pdf"));
  merge->btnMerge->click();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  // rfind(..., 0) == 0 checks that the text starts with this prefix; the system's reason follows
  // inside the parentheses.
  EXPECT_EQ(dialogs.Messages[0].Text.rfind("파일을 저장할 수 없습니다: " + dir.File("no/such/folder/out.pdf") + " (", 0), 0u)
      << dialogs.Messages[0].Text;

  // exec() blocks, so the Cancel click is posted to run inside its modal loop; with merge as the
  // context the timer is dropped if the dialog is already gone.
  QTimer::singleShot(0, merge.data(), [&] { merge->btnCancel->click(); });
  merge->exec();
  // Deferred deletes are flushed here; the QPointer being null shows Cancel made the dialog delete
  // itself.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(merge.isNull());
}

TEST(Image2PdfDialog, TwoImagesConvertSaveOpenAndClose) {
  TScriptedDialogs dialogs;
  TempDir dir;
  // Two images filled with different colours, each giving one page.
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::blue);
  image.save(QString::fromStdString(dir.File("photo.png")));
  image.fill(Qt::green);
  image.save(QString::fromStdString(dir.File("other.png")));
  QPointer<TfrmImage2Pdf> dlg = new TfrmImage2Pdf(dialogs);
  EXPECT_EQ(dlg->windowTitle(), "이미지를 PDF로 변환");
  EXPECT_EQ(dlg->btnConvert->text(), "변환");
  AddFiles(dialogs, dlg->sbAddImage, {dir.File("photo.png")});
  // The filter is written as "description|patterns", with patterns split by ';'.
  EXPECT_EQ(dialogs.FileDialogs[0].Filter, "이미지 파일|*.bmp;*.png;*.jpg;*.jpeg");
  EXPECT_TRUE(States(*dlg, false));  // one image: nothing to convert yet
  AddFiles(dialogs, dlg->sbAddImage, {dir.File("other.png")});
  EXPECT_TRUE(States(*dlg, true));
  dialogs.FileAnswers.push_back(dir.File("out.pdf"));
  // The convert click runs inside exec(); a successful conversion accepts the dialog, which ends
  // exec().
  QTimer::singleShot(0, dlg.data(), [&] { dlg->btnConvert->click(); });
  const int result = dlg->exec();
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialogs.FileDialogs.back().Title, "저장할 PDF 파일");
  EXPECT_EQ(dialogs.FileDialogs.back().Filter, "PDF 파일|*.pdf");
  // The written PDF is opened once through dialogs.Opened.
  EXPECT_EQ(dialogs.Opened, (std::vector<std::string>{dir.File("out.pdf")}));
  // One page for each image.
  EXPECT_EQ(PageCount(dir.File("out.pdf")), 2);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dlg.isNull());
}

TEST(Image2PdfDialog, UnreadableImagesAndEmptyList) {
  TScriptedDialogs dialogs;
  TempDir dir;
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString(dir.File("good.png")));
  image.save(QString::fromStdString(dir.File("fine.png")));
  // A text file under an image name, which must fail to load when added.
  WriteFileText(dir.File("bad.png"), "not an image");
  QPointer<TfrmImage2Pdf> dlg = new TfrmImage2Pdf(dialogs);
  // Adding: an image that cannot be read is named; the ones before stay.
  AddFiles(dialogs, dlg->sbAddImage, {dir.File("good.png"), dir.File("fine.png"), dir.File("bad.png")});
  EXPECT_EQ(dlg->Files(), (std::vector<std::string>{dir.File("good.png"), dir.File("fine.png")}));
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"bad.png 이미지를 읽는 데 실패했습니다."}));
  EXPECT_TRUE(States(*dlg, true));

  // Converting: an image spoilt after it was added is named, nothing saved,
  // the dialog stays open.
  dialogs.Messages.clear();
  // The file is spoilt after it was added, so converting must read each image again.
  WriteFileText(dir.File("good.png"), "spoilt");
  dlg->btnConvert->click();
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"good.png 이미지를 읽는 데 실패했습니다."}));
  ASSERT_FALSE(dlg.isNull());
  EXPECT_NE(dlg->result(), QDialog::Accepted);
  // Three file dialogs from the adds; a conversion failure opens no save dialog.
  EXPECT_EQ(dialogs.FileDialogs.size(), 3u);  // the adds only

  // An empty list converts nothing and says why.
  dialogs.Messages.clear();
  // Removing index 0 twice empties the two-image list.
  for (int i = 0; i < 2; ++i) {
    dlg->SetSelectedIndex(0);
    dlg->SpeedButtonRemove->click();
  }
  dlg->btnConvert->click();
  // The empty-list message comes without a save dialog; the count stays at 3.
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"변환할 이미지가 없습니다. 이미지 파일을 추가하세요."}));
  EXPECT_EQ(dialogs.FileDialogs.size(), 3u);
  delete dlg;
}

// ModifiedDate and the character count are left unset, so their labels are checked as empty and
// hidden.
TEST(PdfInformationDialog, ShowsTheGatheredValues) {
  TPdfInformation info;
  info.FileName = "report.pdf";
  info.Author = "김";
  info.Title = "보고서";
  info.CreationDate = "2024-03-05 14:07:09";
  info.PdfVersion = "2.0";
  info.PageSize = "209.9 x 297.1 밀리미터";
  info.PageCount = 12;
  QPointer<TfrmPDFInformation> dlg = new TfrmPDFInformation(info);
  EXPECT_EQ(dlg->windowTitle(), "PDF 정보");
  // The checks run inside exec() because isVisible() is true only while the dialog is shown.
  QTimer::singleShot(0, dlg.data(), [&] {
    EXPECT_EQ(dlg->lbFileName->text(), "report.pdf");
    EXPECT_EQ(dlg->lbAuthor->text(), "김");
    EXPECT_EQ(dlg->lbTitle->text(), "보고서");
    EXPECT_EQ(dlg->lbCreationDate->text(), "2024-03-05 14:07:09");
    EXPECT_EQ(dlg->lbModifiedDate->text(), "");
    EXPECT_EQ(dlg->lbPdfVersion->text(), "2.0");
    EXPECT_EQ(dlg->lbPageSize->text(), "209.9 x 297.1 밀리미터");
    EXPECT_EQ(dlg->lbPageCount->text(), "12");
    EXPECT_FALSE(dlg->lbCharacterCount->isVisible());
    EXPECT_TRUE(dlg->lbPageCount->isVisible());
    // Button1 closes the dialog, and exec() returns Accepted.
    dlg->Button1->click();
  });
  EXPECT_EQ(dlg->exec(), QDialog::Accepted);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The closed dialog deletes itself once deferred deletes are flushed.
  EXPECT_TRUE(dlg.isNull());
}
