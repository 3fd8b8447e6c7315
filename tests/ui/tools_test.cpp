// The PDF tools in the main window, on the offscreen platform with scripted
// dialogs: conversions into PDF opened in the view, the merge and image
// dialogs, the page text, the text and JPEG exports and the information.
#include "ui/commands/tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "platform/pdfdocument.h"
#include "scripteddialogs.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/fileconverter.h"
#include "tools/textexport.h"
#include "ui/commands/documents.h"
#include "ui/dialogs/image2pdf.h"
#include "ui/dialogs/pdfinformation.h"
#include "ui/dialogs/pdfmerge.h"
#include "ui/mainfrm.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"
#include "windowfixture.h"

namespace fs = std::filesystem;

namespace {

// One Helvetica line at x = 72 with the given baseline y and size.
std::string Text(double y, double size, const std::string& text) { return Helvetica(72, y, size, text); }

// Page 1: a heading and a two-sentence paragraph over two lines; page 2:
// nothing; page 3: one sentence.
std::string ThreePages() {
  // Page 1 has a heading and two lines in which the first sentence ends partway through the first
  // line; the page text and text export tests split and join these differently.
  TRawPdf raw;
  raw.AddPage(Text(700, 18, "Annual Report") + Text(660, 10, "Sales rose by 4.5 percent. Costs fell") +
              Text(648, 10, "in every region."));
  // An empty page, for the empty memo and for the export skipping it.
  raw.AddPage("");
  raw.AddPage(Text(700, 10, "The end!"));
  // Title, author and creation date for the information dialog to show.
  raw.SetInfo("/Title (Annual) /Author (Kim) /CreationDate (D:20240305140709+09'00')");
  return raw.Bytes();
}

// Opens the file through TPdf and returns its page count, so written files are checked apart from
// the command.
int PageCount(const std::string& file) {
  TPdf pdf;
  pdf.SetFileName(file);
  pdf.SetActive(true);
  return pdf.GetPageCount();
}

// Runs Body on the modal dialog that the command opens, then lets the
// command return.
template <class TDialog>
void WithModal(const std::function<void()>& command, const std::function<void(TDialog&)>& body, bool& seen) {
  // Reset first so a true left from an earlier call cannot pass.
  seen = false;
  // The timer fires only once an event loop runs, which is the modal loop the command opens; the
  // dialog is then the active modal widget.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<TDialog*>(modal);
    // Another modal widget is closed so the command returns instead of hanging, and seen stays
    // false.
    if (!dialog) {
      if (modal) modal->close();
      return;
    }
    seen = true;
    body(*dialog);
    // If body left the dialog open, reject it so the command's exec() returns.
    if (dialog->isVisible()) dialog->reject();
  });
  command();
  // Dialogs that delete themselves on close are destroyed here, before the next checks.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The PATH of the process for the life of the object.
class TPathOverride {
 public:
  // Saves the current PATH and replaces it; the destructor puts it back even when an ASSERT leaves
  // the test early.
  explicit TPathOverride(const std::string& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path.c_str()); }
  ~TPathOverride() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder serves as the program folder, so files copied there (the font) and
    // settings are found there.
    SetProgramDir(dir.Path().string());
    // A fixed 96 pixels per inch makes the JPEG sizes predictable.
    SetScreenPixelsPerInch(96);
    window = std::make_unique<TfrmMain>();
    ServerAlreadyAnswering(*window, dir.Path().string());
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Each command must clear its busy cursor and finish its job before the test ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hour-glass left on";
    EXPECT_FALSE(window->Jobs().Busy());
    // The window is destroyed before the program folder and pixel density are reset.
    window.reset();
    SetScreenPixelsPerInch(0);
    SetProgramDir("");
  }
  TfrmMain& W() { return *window; }
  TPdfViewer& View() { return *window->Docs().PdfView; }
  void Trigger(const char* item) { W().Action(item)->trigger(); }
  // The default name has two dots, so names derived from it must replace only the last extension.
  std::string OpenThreePages(const std::string& name = "report.final.pdf") {
    const std::string file = dir.File(name);
    WriteFileText(file, ThreePages());
    W().Documents().OpenPdf(file);
    return file;
  }
  // All characters of the page shown in the view, as UTF-8.
  std::string ShownText() {
    TPdfView& v = View().View();
    return QString::fromStdU16String(v.Text(0, v.GetCharacterCount())).toStdString();
  }

  TempDir dir;
  TScriptedDialogs dialogs;
  std::unique_ptr<TfrmMain> window;
};

}  // namespace

// --- Files to PDF ---

TEST_F(Tools, TextFileBecomesAPdfThatOpensInTheView) {
  // The font goes into the program folder; the next test shows that text conversion fails without
  // it.
  fs::copy_file(TestFontFile(), dir.File("NanumGothic.ttf"));
  fs::create_directories(dir.File("docs"));
  WriteFileText(dir.File("docs/notes.txt"), "Hello notes\n\n안녕하세요\n");
  // notes.pdf already exists, so the output is named notes_1.pdf.
  WriteFileText(dir.File("docs/notes.pdf"), "taken");
  dialogs.FileAnswers = {dir.File("docs/notes.txt")};
  Trigger("mnuTextToPDF");
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  // Without a stored LastPath the file dialog starts in the program folder.
  EXPECT_EQ(dialogs.FileDialogs[0].InitialDir, ProgramDir());
  EXPECT_EQ(dialogs.FileDialogs[0].Filter, "Text file (*.txt)|*.txt");
  EXPECT_TRUE(dialogs.Messages.empty());
  ASSERT_TRUE(View().Active());
  EXPECT_EQ(W().Docs().FPdfName, dir.File("docs/notes_1.pdf"));
  EXPECT_NE(ShownText().find("Hello notes"), std::string::npos);
  EXPECT_NE(ShownText().find("안녕하세요"), std::string::npos);
  // The command reads the last folder but does not write it.
  EXPECT_EQ(ConfigIni->ReadString("General", "LastPath", "unset"), "unset");
  // Once LastPath is stored, the next dialog starts there; nullopt then cancels it.
  Write(*ConfigIni, cfg::LastPath, dir.File("docs") + "/");
  dialogs.FileAnswers = {std::nullopt};
  Trigger("mnuTextToPDF");
  EXPECT_EQ(dialogs.FileDialogs.back().InitialDir, dir.File("docs") + "/");
}

TEST_F(Tools, TextFileThatGivesNoPdfIsReported) {
  // An empty file gives nothing; so does any file without the font.
  fs::copy_file(TestFontFile(), dir.File("NanumGothic.ttf"));
  WriteFileText(dir.File("empty.txt"), "");
  WriteFileText(dir.File("text.txt"), "words\n");
  dialogs.FileAnswers = {dir.File("empty.txt")};
  Trigger("mnuTextToPDF");
  // The font is removed between the two runs, so the second fails for lack of it and not because
  // the file is empty.
  fs::remove(dir.File("NanumGothic.ttf"));
  dialogs.FileAnswers = {dir.File("text.txt")};
  Trigger("mnuTextToPDF");
  // Both failures give the same warning text.
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{TextToPdfFailedMessage, TextToPdfFailedMessage}));
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
  EXPECT_FALSE(View().Active());
  // A file that cannot be read ends in an error box.
  dialogs.Messages.clear();
  // An unreadable file is an error, not a warning, and nothing opens.
  dialogs.FileAnswers = {dir.File("missing.txt")};
  Trigger("mnuTextToPDF");
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_FALSE(View().Active());
}

TEST_F(Tools, WordDocumentThroughTheOfficeProgram) {
  // The Word item is hidden in this test setup, though the command still runs when triggered.
  EXPECT_FALSE(W().Action("mnuWordToPDF")->isVisible());
  // A stand-in office program on PATH: it writes the fixture as the
  // document's PDF, or fails the way the document's text asks.
  fs::create_directories(dir.File("bin"));
  WriteFileText(dir.File("converted.pdf"), ThreePages());
  const std::string script = dir.File("bin/soffice");
  // The script takes the argument after --outdir as the output folder and the last argument as the
  // document; "fail" prints an error and exits 1, "nothing" exits 0 with no PDF, anything else
  // copies converted.pdf as the document's PDF; its own PATH lets cat, basename and cp be found.
  WriteFileText(script,
                "#!/bin/sh\n"
                "PATH=/usr/bin:/bin\n"
                "prev=; out=; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; doc=$a; done\n"
                "case \"$(cat \"$doc\")\" in\n"
                "  fail) echo 'Error: source file could not be loaded'; exit 1 ;;\n"
                "  nothing) exit 0 ;;\n"
                "esac\n"
                "base=$(basename \"$doc\"); cp '" +
                    dir.File("converted.pdf") + "' \"$out/${base%.*}.pdf\"\n");
  // The script must be executable to be started.
  fs::permissions(script, fs::perms::owner_all);
  // PATH holds only the bin folder, so this soffice is the one found.
  TPathOverride path(dir.File("bin"));

  WriteFileText(dir.File("plan.docx"), "ok");
  // An older plan.pdf exists; unlike the text conversion, the output replaces it under the same
  // name.
  WriteFileText(dir.File("plan.pdf"), "older");
  WriteFileText(dir.File("broken.docx"), "fail");
  WriteFileText(dir.File("silent.docx"), "nothing");
  // One answer for each of the three triggers, used in order.
  dialogs.FileAnswers = {dir.File("plan.docx"), dir.File("broken.docx"), dir.File("silent.docx")};
  Trigger("mnuWordToPDF");
  EXPECT_EQ(dialogs.FileDialogs[0].Filter, "MS Word file (*.doc;*.docx)|*.doc;*.docx");
  EXPECT_EQ(dialogs.FileDialogs[0].InitialDir, ProgramDir());
  ASSERT_TRUE(View().Active());
  EXPECT_EQ(W().Docs().FPdfName, dir.File("plan.pdf"));  // the same name, replaced
  EXPECT_NE(ShownText().find("Annual Report"), std::string::npos);
  EXPECT_TRUE(dialogs.Messages.empty());

  Trigger("mnuWordToPDF");
  Trigger("mnuWordToPDF");
  // The failing run gives an error with the program's output after CRLF; the run without a PDF
  // gives the bare message as a warning.
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(dialogs.Messages[0].Text,
            std::string(WordToPdfFailedMessage) + "\r\nError: source file could not be loaded");
  EXPECT_EQ(dialogs.Messages[1].Kind, TMsgKind::Warning);
  EXPECT_EQ(dialogs.Messages[1].Text, WordToPdfFailedMessage);

  // No office program at all.
  fs::remove(script);
  dialogs.Messages.clear();
  dialogs.FileAnswers = {dir.File("plan.docx")};
  Trigger("mnuWordToPDF");
  EXPECT_EQ(dialogs.MessageTexts(),
            std::vector<std::string>{std::string(WordToPdfFailedMessage) + "\r\n" + WordCannotStartMessage});
}

// --- Tool dialogs ---

TEST_F(Tools, MergeDialogJoinsFilesFromTheMenu) {
  // a has two pages and b one, so the merged file must have 3.
  TRawPdf a, b;
  for (int i = 0; i < 2; ++i) a.AddPage(Text(700, 20, "A"));
  b.AddPage(Text(700, 20, "B"));
  WriteFileText(dir.File("a.pdf"), a.Bytes());
  WriteFileText(dir.File("b.pdf"), b.Bytes());
  bool seen = false;
  WithModal<TfrmPDFMerge>(
      [&] { Trigger("mnuPDFMerge"); },
      [&](TfrmPDFMerge& merge) {
        // The dialog is parented on the main window.
        EXPECT_EQ(merge.parentWidget(), &W());
        for (const std::string& f : {dir.File("a.pdf"), dir.File("b.pdf")}) {
          dialogs.FileAnswers.push_back(f);
          merge.SpeedButtonAddPDF->click();
        }
        dialogs.FileAnswers.push_back(dir.File("merged.pdf"));
        merge.btnMerge->click();
      },
      seen);
  EXPECT_TRUE(seen);
  EXPECT_EQ(PageCount(dir.File("merged.pdf")), 3);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"PDF 합치기를 정상적으로 완료하였습니다."});
}

TEST_F(Tools, ImagesDialogConvertsFromTheMenu) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::blue);
  image.save(QString::fromStdString(dir.File("photo.png")));
  WriteFileText(dir.File("bad.png"), "not an image");
  bool seen = false;
  WithModal<TfrmImage2Pdf>(
      [&] { Trigger("mnuImahe2PDF"); },
      [&](TfrmImage2Pdf& images) {
        EXPECT_EQ(images.parentWidget(), &W());
        // Four answers used in order: three add clicks and the save.
        dialogs.FileAnswers = {dir.File("photo.png"), dir.File("bad.png"), dir.File("photo.png"),
                               dir.File("out.pdf")};
        images.sbAddImage->click();
        images.sbAddImage->click();  // refused by name
        images.sbAddImage->click();  // the same image again: two to convert
        images.btnConvert->click();  // saves, opens and closes
      },
      seen);
  EXPECT_TRUE(seen);
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"bad.png 이미지를 읽는 데 실패했습니다."});
  EXPECT_EQ(PageCount(dir.File("out.pdf")), 2);
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>{dir.File("out.pdf")});
}

TEST_F(Tools, InformationDialogShowsTheOpenDocument) {
  // Without a document the item is off and the command does nothing.
  EXPECT_FALSE(W().Action("mnuPDFInformation")->isEnabled());
  // Calling the handler directly, past the disabled item, opens nothing either.
  W().Tools().mnuPDFInformationClick();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  OpenThreePages();
  bool seen = false;
  WithModal<TfrmPDFInformation>(
      [&] { Trigger("mnuPDFInformation"); },
      [&](TfrmPDFInformation& info) {
        // Only the file name is shown, without its folder.
        EXPECT_EQ(info.lbFileName->text(), "report.final.pdf");
        EXPECT_EQ(info.lbTitle->text(), "Annual");
        EXPECT_EQ(info.lbAuthor->text(), "Kim");
        // The PDF date string is shown reformatted, without its time zone part.
        EXPECT_EQ(info.lbCreationDate->text(), "2024-03-05 14:07:09");
        EXPECT_EQ(info.lbModifiedDate->text(), "");
        // No page size is given when the fixture is built, so the pages are 8.5 x 11 inches: 8.5 x
        // 25.4 = 215.9 mm and 11 x 25.4 = 279.4 mm.
        EXPECT_EQ(info.lbPageSize->text(), "215.9 x 279.4 밀리미터");
        EXPECT_EQ(info.lbPageCount->text(), "3");
        info.Button1->click();
      },
      seen);
  EXPECT_TRUE(seen);
}

// --- Text and images out of the document ---

TEST_F(Tools, PageTextGoesToTheTextTab) {
  // Text put in beforehand; without a document the command must leave it.
  W().Ui().Memo1->setPlainText("before");
  W().Tools().mnuPageTextClick();  // no document: nothing
  EXPECT_EQ(W().Ui().Memo1->toPlainText(), "before");
  OpenThreePages();
  Trigger("mnuPageText");
  // The page text keeps the source lines but splits a line where a sentence ends: "Sales rose by
  // 4.5 percent. Costs fell" becomes two lines.
  EXPECT_EQ(W().Ui().Memo1->toPlainText().toStdString(),
            "Annual Report\nSales rose by 4.5 percent.\nCosts fell\nin every region.");
  // The command also switches to the text tab without moving the view from page 1.
  EXPECT_EQ(W().Ui().PageControl1->currentWidget(), W().Ui().TabText);
  EXPECT_EQ(View().PageNumber(), 1);
  // A page without text gives an empty memo.
  View().SetPageNumber(2);
  Trigger("mnuPageText");
  EXPECT_TRUE(W().Ui().Memo1->toPlainText().isEmpty());
}

TEST_F(Tools, TextExportWritesTheFileOpensItAndComesBackToThePage) {
  OpenThreePages();
  View().SetPageNumber(3);
  std::vector<int> shown;
  // Wraps the viewer's page-change handler to record each page shown, then calls the original so
  // the window still updates.
  auto handler = View().OnPageChange;
  View().OnPageChange = [&, handler] {
    shown.push_back(View().PageNumber());
    handler();
  };
  dialogs.FileAnswers = {dir.File("out/report.txt")};
  // The out folder is created before the trigger so that writing succeeds.
  fs::create_directories(dir.File("out"));
  Trigger("mnuPDFToText");
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.FileDialogs[0].DefaultExt, ".txt");
  // The default name replaces only the last extension of report.final.pdf.
  EXPECT_EQ(dialogs.FileDialogs[0].FileName, "report.final.txt");
  // The dialog starts in the document's folder, with a trailing slash.
  EXPECT_EQ(dialogs.FileDialogs[0].InitialDir, dir.Path().string() + "/");
  // Unlike the page text, the export joins lines into whole sentences, one per line; the empty
  // page adds nothing.
  EXPECT_EQ(ReadFileText(dir.File("out/report.txt")),
            "Annual Report\nSales rose by 4.5 percent.\nCosts fell in every region.\nThe end!\n");
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>{dir.File("out/report.txt")});
  // Pages 1 to 3 were visited; the run started on 3 and ended there, so coming back raised no
  // further change.
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(View().PageNumber(), 3);
  // The run leaves its end, not its last page, in the status bar.
  EXPECT_EQ(W().Status().Text(4).toStdString(), TextExportDoneStatus);
  EXPECT_TRUE(dialogs.Messages.empty());

  // A file that cannot be written is reported and not opened; a cancelled
  // dialog writes nothing. The page comes back either way.
  View().SetPageNumber(2);
  // Two answers: a path that cannot be written, then a cancel.
  dialogs.FileAnswers = {dir.File("no/such/folder/report.txt"), std::nullopt};
  Trigger("mnuPDFToText");
  EXPECT_EQ(W().Status().Text(4).toStdString(), TextExportFailedStatus);
  Trigger("mnuPDFToText");
  // A cancelled dialog still leaves the Done status.
  EXPECT_EQ(W().Status().Text(4).toStdString(), TextExportDoneStatus);
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text.rfind("파일을 저장할 수 없습니다: " + dir.File("no/such/folder/report.txt") + " (", 0), 0u)
      << dialogs.Messages[0].Text;
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  // The failed file was not opened; only the first export's file is in Opened.
  EXPECT_EQ(dialogs.Opened.size(), 1u);
  EXPECT_FALSE(fs::exists(dir.File("no/such/folder/report.txt")));
  EXPECT_EQ(View().PageNumber(), 2);
}

TEST_F(Tools, TextExportUnderAnotherRunOrClosedMidway) {
  OpenThreePages();
  {
    // While this loop is alive the jobs are busy with another kind of run, so the export stops
    // before asking for a file.
    TJobSeam::TLoop other(W().Jobs(), TJobKind::Translation);
    Trigger("mnuPDFToText");
  }
  EXPECT_TRUE(dialogs.FileDialogs.empty());

  // Closing the document while the pages are read stops the export before
  // its dialog; the document closes once it has stopped.
  QTimer::singleShot(0, &W(), [this] { W().Documents().mnuCloseFileClick(); });
  dialogs.FileAnswers = {dir.File("never.txt")};
  Trigger("mnuPDFToText");
  EXPECT_TRUE(dialogs.FileDialogs.empty());
  EXPECT_FALSE(fs::exists(dir.File("never.txt")));
  EXPECT_EQ(W().Status().Text(4).toStdString(), TextExportCancelledStatus);
  // Lets the postponed close finish, after which the view is empty.
  QApplication::processEvents();
  EXPECT_FALSE(View().Active());
}

TEST_F(Tools, JpegExportWritesEveryPageBesideTheDocument) {
  fs::create_directories(dir.File("v1.2"));
  // The folder name has a dot, so only the file name's extension may be replaced.
  OpenThreePages("v1.2/report.final.pdf");
  View().SetPageNumber(2);
  // The document's own page is kept apart from the view's; the export must leave both as they
  // were.
  const int documentPage = W().Docs().Pdf.PageNumber();
  Trigger("mnuPDFToImage");
  for (int page = 1; page <= 3; ++page) {
    // Each page is saved as name_PageN.jpg beside the document.
    QImage jpeg(QString::fromStdString(dir.File("v1.2/report.final_Page" + std::to_string(page) + ".jpg")));
    ASSERT_FALSE(jpeg.isNull()) << page;
    // 8.5 inches x 96 = 816 and 11 inches x 96 = 1056 pixels.
    EXPECT_EQ(jpeg.size(), QSize(816, 1056)) << page;  // Letter at 96 pixels per inch
    // A gray value above 245 in the corner shows a white background.
    EXPECT_GT(qGray(jpeg.pixel(5, 5)), 245) << "white page";
  }
  // The message names the folder with a trailing slash.
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"이미지를 [" + dir.File("v1.2") + "/]에 저장했습니다."});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(View().PageNumber(), 2);
  EXPECT_EQ(W().Docs().Pdf.PageNumber(), documentPage);

  // A page that cannot be written ends the command in an error box.
  fs::remove(dir.File("v1.2/report.final_Page2.jpg"));
  // A folder under the JPEG's name makes writing page 2 fail.
  fs::create_directories(dir.File("v1.2/report.final_Page2.jpg"));
  dialogs.Messages.clear();
  Trigger("mnuPDFToImage");
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  // The error names the page file that could not be written.
  EXPECT_NE(dialogs.Messages[0].Text.find("report.final_Page2.jpg"), std::string::npos);
}
