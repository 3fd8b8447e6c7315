// The translation commands and the view interaction of the main window, on
// the offscreen platform with scripted dialogs. Page builds go through a
// stand-in builder here, so that the commands' own behaviour shows; the
// page creator itself is exercised in the end-to-end test.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTextDocument>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/passbound.h"
#include "support/fakeservice.h"
#include "support/ratelimitwait.h"
#include "core/inifile.h"
#include "ui/mainfrm.h"
#include "ui/commands/documents.h"
#include "ui/commands/engines.h"
#include "ui/commands/interaction.h"
#include "ui/commands/navigation.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/commands/pagebuild.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpass.h"
#include "pdffixture.h"
#include "support/pdffixtures.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"
#include "platform/pdfview.h"
#include "core/programdir.h"
#include "ui/dialogs/progress.h"
#include "scripteddialogs.h"
#include "windowfixture.h"
#include "core/settings.h"
#include "support/tempdir.h"
#include "ui/dialogs/transresult.h"
#include "ui/models/translatemodel.h"

namespace {

// A page with the given lines of ASCII text in Helvetica 20, from the top.
std::string TextPage(const std::vector<std::string>& lines) {
  std::string content;
  double y = 700;
  for (const std::string& l : lines) {
    content += "BT /F1 20 Tf 72 " + std::to_string(static_cast<int>(y)) + " Td (" + l + ") Tj ET\n";
    y -= 40;
  }
  return content;
}

class Translation : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(dir.File("fonts"));
  }
  void InstallFont() { std::filesystem::copy_file(TestFontFile(), dir.File("fonts/NanumGothic.ttf")); }
  TfrmMain& Start() {
    WindowTest::Start();
    // Stand-in page build: appends a page of the source page's size and
    // returns one block per call (or what Result says).
    window->Translation().PageBuilder = [this](TPdfView& source, TPdf& target, const TPageBuildOptions& o,
                                 const std::function<void()>& pump) {
      ++builds;
      seenPages.push_back(source.PageNumber());
      seenWidth = source.DeviceWidth();
      lastOptions = o;
      pump();
      if (onBuild) onBuild(source.PageNumber());
      TPageBuildResult r;
      if (result) {
        r = result(source.PageNumber());
      } else {
        r.Ok = true;
      }
      if (r.Ok) target.AddPage(target.GetPageCount() + 1, source.GetPageWidth(), source.GetPageHeight());
      return r;
    };
    return *window;
  }
  std::string Document(const std::string& name, int pages, std::vector<std::string> lines = {}) {
    TRawPdf pdf;
    for (int i = 0; i < pages; ++i) {
      std::vector<std::string> l = lines;
      if (l.empty()) l = {"Page " + std::to_string(i + 1) + " text."};
      pdf.AddPage(TextPage(l));
    }
    std::string f = dir.File(name);
    WriteFileText(f, pdf.Bytes());
    return f;
  }
  // Centre of the character's box in view pixels.
  QPoint CharAt(int index) {
    TRect r = window->Docs().PdfView->View().GetCharacterRectangle(index);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  int IndexOf(const std::u16string& text) {
    TPdfView& v = window->Docs().PdfView->View();
    std::u16string page = v.Text(0, v.GetCharacterCount());
    return static_cast<int>(page.find(text));
  }
  std::string Selected() {
    TfrmMain& w = *window;
    int lo = std::min(w.Docs().SelectionStart, w.Docs().SelectionEnd), hi = std::max(w.Docs().SelectionStart, w.Docs().SelectionEnd);
    if (lo < 0) return "";
    return QString::fromStdU16String(w.Docs().PdfView->View().Text(lo, hi - lo + 1)).toStdString();
  }
  void Set(const char* section, const char* key, const std::string& value) {
    ConfigIni->WriteString(section, key, value);
  }
  // The text a hint window shows for a widget's tool tip.
  static QString ShownTip(const QWidget* w) {
    QTextDocument d;
    if (Qt::mightBeRichText(w->toolTip())) d.setHtml(w->toolTip());
    else d.setPlainText(w->toolTip());
    return d.toPlainText();
  }

  int builds = 0;
  int seenWidth = 0;
  std::vector<int> seenPages;
  TPageBuildOptions lastOptions;
  std::function<void(int)> onBuild;
  std::function<TPageBuildResult(int)> result;
};

// --- Current page ---

TEST_F(Translation, PageBuildTakesItsSettingsFromTheStore) {
  InstallFont();
  std::string f = Document("doc.pdf", 1);
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  Set("Endpoints", "Google", "http://127.0.0.1:7/g");
  Set("Endpoints", "Claude", "http://127.0.0.1:8/");
  Set("Tranlation", "DefaultEngine", "http://127.0.0.1:9");
  Set("Layout", "Confidence", "0.25");
  Set("Translation", "Table", "1");
  result = [](int) {
    TPageBuildResult r;
    r.Ok = true;
    return r;
  };
  w.Action("mnuTranslatePage")->trigger();
  ASSERT_EQ(builds, 1);
  const TPageCreatorSettings& s = lastOptions.Settings;
  EXPECT_EQ(s.EngineInfo.Engine, lastOptions.Engine);
  EXPECT_EQ(s.EngineInfo.Endpoints.Google, "http://127.0.0.1:7/g/");
  EXPECT_EQ(s.EngineInfo.Endpoints.Claude, "http://127.0.0.1:8/");
  EXPECT_EQ(s.EngineInfo.Endpoints.OpenAI, "https://api.openai.com/");
  EXPECT_EQ(s.LayoutURL, "http://127.0.0.1:9/pdf_layout");
  EXPECT_DOUBLE_EQ(s.Confidence, 0.25);
  EXPECT_TRUE(s.Table);
}

TEST_F(Translation, PageAtOneHundredPercentAndZoomRestored) {
  InstallFont();
  std::string f = Document("doc.pdf", 2);
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  w.View().SelectZoom(4);  // 150 %
  result = [](int) {
    TPageBuildResult r;
    r.Ok = true;
    TTextRect right, left, blank;
    right.Left = 300, right.Top = 100, right.Right = 500, right.Bottom = 150;
    right.Text = "Right column";
    right.TargetText = "오른쪽";
    left.Left = 50, left.Top = 500, left.Right = 250, left.Bottom = 550;
    left.Text = " Left column\r";
    left.TargetText = "왼쪽";
    blank.Text = "  ";
    blank.TargetText = "무시";
    r.Rects = {right, blank, left};
    return r;
  };
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(seenWidth, 816);  // built at 100 %
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 4);
  EXPECT_EQ(w.Docs().PdfView->width(), 1224);
  EXPECT_EQ(lastOptions.Engine, teGoogle);
  EXPECT_EQ(lastOptions.LanguagePair.Source, "en");
  EXPECT_EQ(lastOptions.FontName, dir.File("fonts/NanumGothic.ttf"));
  // The settings the page creator takes, with nothing stored: the defaults.
  EXPECT_EQ(lastOptions.Settings.EngineInfo.Engine, teGoogle);
  EXPECT_EQ(lastOptions.Settings.EngineInfo.Endpoints.Google, "https://translate.googleapis.com/");
  EXPECT_EQ(lastOptions.Settings.LayoutURL, "http://127.0.0.1:5000/pdf_layout");
  EXPECT_DOUBLE_EQ(lastOptions.Settings.Confidence, 0.4);
  EXPECT_FALSE(lastOptions.Settings.Table);
  ASSERT_TRUE(w.Docs().PdfKR.Active());
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  ASSERT_EQ(w.Docs().FRects.size(), 3u);
  EXPECT_EQ(w.Docs().FRects[1].Text, " Left column\r");  // reading order: left column first
  EXPECT_EQ(w.Ui().Memo1->toPlainText().toStdString(), "Left column\n왼쪽\n\nRight column\n오른쪽\n\n");
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 1);
  EXPECT_TRUE(w.Docs().PdfViewKR->Active());
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 1);
  EXPECT_TRUE(w.Action("mnuSavePDF")->isEnabled());
  EXPECT_TRUE(w.Action("mnuTextOnly")->isEnabled());
  EXPECT_FALSE(w.Jobs().Busy());

  // A second page collects in the same document; the view shows it.
  w.Navigation().SpeedButtonNextPageClick();
  EXPECT_TRUE(w.Docs().FRects.empty());
  EXPECT_FALSE(w.Action("mnuSavePDF")->isEnabled());
  w.View().SelectZoom(8);
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 8);
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 2);
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 2);

  // Text only: the translations alone, on the text tab.
  w.Action("mnuTextOnly")->trigger();
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 2);
  // Each block's text is a line of its own: an empty line after each.
  EXPECT_EQ(w.Ui().Memo1->toPlainText().toStdString(), "무시\n\n왼쪽\n\n오른쪽\n\n");

  // Saving proposes base name and target code and writes the two pages.
  dialogs.FileAnswers = {dir.File("out/doc_ko.pdf")};
  std::filesystem::create_directories(dir.File("out"));
  w.Action("mnuSavePDF")->trigger();
  ASSERT_FALSE(dialogs.FileDialogs.empty());
  EXPECT_EQ(dialogs.FileDialogs.back().FileName, "doc_ko.pdf");
  EXPECT_EQ(dialogs.FileDialogs.back().DefaultExt, ".pdf");
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("out/doc_ko.pdf")));
  EXPECT_EQ(saved.GetPageCount(), 2);
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
}

TEST_F(Translation, MissingFontNoTextAndRefusal) {
  std::string f = Document("doc.pdf", 2);
  TRawPdf empty;
  empty.AddPage("0 0 m 100 100 l S");
  std::string blank = dir.File("blank.pdf");
  WriteFileText(blank, empty.Bytes());
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  w.View().SelectZoom(5);
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"글꼴 파일을 찾을 수 없습니다."}));
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
  EXPECT_FALSE(w.Docs().PdfKR.Active());
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 5);

  // A refusal: the page creator's message, and nothing changes.
  InstallFont();
  w.Translation().mnuTranslatePageClick();  // one good page first
  ASSERT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  const QString memo = w.Ui().Memo1->toPlainText();
  const size_t rects = w.Docs().FRects.size();
  result = [](int) {
    TPageBuildResult r;
    r.Message = "기본 번역엔진은 번역 서버가 있어야 가능합니다.";
    return r;
  };
  w.Ui().PageControl1->setCurrentIndex(0);
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(dialogs.Messages.back().Text, "기본 번역엔진은 번역 서버가 있어야 가능합니다.");
  EXPECT_EQ(dialogs.Messages.back().Kind, TMsgKind::Warning);
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_EQ(w.Ui().Memo1->toPlainText(), memo);
  EXPECT_EQ(w.Docs().FRects.size(), rects);
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 0);
  EXPECT_TRUE(w.Action("mnuSavePDF")->isEnabled());
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 5);
  // A failure without words is still no success.
  result = [](int) { return TPageBuildResult{}; };
  const size_t messages = dialogs.Messages.size();
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(dialogs.Messages.size(), messages);
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_EQ(w.Ui().Memo1->toPlainText(), memo);
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 0);
  result = nullptr;

  // A page without characters.
  w.Documents().OpenPdf(blank);
  dialogs.Messages.clear();
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"현재 페이지에는 번역할 텍스트가 없습니다."}));
  EXPECT_EQ(builds, 3);  // none for the blank page
}

// A save that fails says which file and why, from the save command and at
// the end of the document translation; a file not saved is not opened.
TEST_F(Translation, FailedSaveIsReportedWithItsReason) {
  InstallFont();
  std::filesystem::create_directories(dir.File("taken.pdf"));
  struct Case {
    const char* Name;
    std::string File;
    const char* Reason;  // part of the writer's own words
  } cases[] = {
      {"folder missing", dir.File("no/such/folder/x.pdf"), "No such file or directory"},
      {"a folder of that name", dir.File("taken.pdf"), "Is a directory"},
  };
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 2));
  dialogs.FileAnswers = {dir.File("x.pdf")};
  w.Translation().mnuSavePDFClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"활성화된 번역 페이지가 없습니다."}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string prefix = "파일을 저장할 수 없습니다: " + c.File + " (";
    auto expectReason = [&](const char* command) {
      ASSERT_EQ(dialogs.Messages.size(), 1u) << command;
      const TScriptedDialogs::Message& m = dialogs.Messages[0];
      EXPECT_EQ(m.Kind, TMsgKind::Error) << command;
      EXPECT_EQ(m.Text.rfind(prefix, 0), 0u) << command << ": " << m.Text;
      EXPECT_NE(m.Text.find(c.Reason), std::string::npos) << command << ": " << m.Text;
      EXPECT_EQ(m.Text.back(), ')') << command;
    };
    dialogs.Messages.clear();
    w.Translation().mnuTranslatePageClick();
    dialogs.FileAnswers = {c.File};
    w.Translation().mnuSavePDFClick();
    expectReason("save command");

    dialogs.Messages.clear();
    dialogs.Opened.clear();
    dialogs.InputAnswers = {std::string("1-2")};
    dialogs.FileAnswers = {c.File};
    w.Translation().mnuTranslateDocumentClick();
    expectReason("document translation");
    EXPECT_TRUE(dialogs.Opened.empty());
  }
}

// --- Document ---

TEST_F(Translation, RangesAndProposedNames) {
  InstallFont();
  std::string f = Document("report.pdf", 40);
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  w.Navigation().SpeedButtonLastPageClick();
  struct Case {
    const char* Answer;
    int Pages;
    const char* Name;
  } cases[] = {{"5-12", 8, "report_005_012.pdf"}, {"1-999", 40, "report_ko.pdf"}, {"7", 1, "report_007_007.pdf"}};
  for (const Case& c : cases) {
    builds = 0;
    seenPages.clear();
    dialogs.InputAnswers = {std::string(c.Answer)};
    std::string out = dir.File(std::string("saved_") + c.Name);
    dialogs.FileAnswers = {out};
    dialogs.Opened.clear();
    w.Action("mnuTranslateDocument")->trigger();
    EXPECT_EQ(dialogs.Queries.back().Caption, "페이지 범위");
    EXPECT_EQ(dialogs.Queries.back().Prompt, "번역할 페이지 범위를 입력하세요.(1 ~ 40)");
    EXPECT_EQ(dialogs.Queries.back().Preset, "1-40");
    EXPECT_EQ(builds, c.Pages) << c.Answer;
    EXPECT_EQ(dialogs.FileDialogs.back().FileName, c.Name);
    TPdf saved;
    saved.LoadDocument(ReadFileText(out));
    EXPECT_EQ(saved.GetPageCount(), c.Pages) << c.Answer;
    EXPECT_EQ(dialogs.Opened, std::vector<std::string>({out}));
    EXPECT_FALSE(w.Docs().PdfNew.Active());
    EXPECT_EQ(w.Docs().PdfView->PageNumber(), 40);  // the page shown before
    EXPECT_FALSE(w.Action("mnuSavePDF")->isEnabled());
    EXPECT_EQ(w.Status().Text(4).toStdString(), DocumentTranslationDoneStatus);
  }
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(frmProgress->isVisible(), false);
}

TEST_F(Translation, FailingPageWarnsOnceAndOthersAreBuilt) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 8));
  result = [](int page) {
    TPageBuildResult r;
    r.Ok = page != 4;
    if (!r.Ok) r.Message = "번역에 실패했습니다.";
    return r;
  };
  dialogs.InputAnswers = {std::string("1-6")};
  dialogs.FileAnswers = {dir.File("six.pdf")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"번역에 실패했습니다."}));
  EXPECT_EQ(builds, 6);
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("six.pdf")));
  EXPECT_EQ(saved.GetPageCount(), 5);
  EXPECT_EQ(dialogs.FileDialogs.back().FileName, "doc_001_006.pdf");
}

// Pages built with translations cut at their blocks' edges or with blocks
// left in the source language, and pages the PDF library could not build
// (the run goes on past them), are said once, when the run ends, not in a
// modal warning per page; a failed page still warns at once. F5 keeps its
// cut note and says the kept blocks in the status bar.
TEST_F(Translation, DocumentRunReportsCutAndKeptSourcePagesOnceAtItsEnd) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 12));
  const std::string down = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";
  onBuild = [](int page) {
    if (page == 5 || page == 11) throw EPdfError("PDF 문서를 처리하는 중 오류가 발생했습니다.", TPdfFault::Other, 0, "broken");
  };
  result = [&](int page) {
    TPageBuildResult r;
    r.Ok = page != 4;
    if (!r.Ok) r.Message = "번역에 실패했습니다.";
    if (page == 2 || page == 9) r.Message = std::to_string(page) + " 페이지의 번역문 일부가 잘렸습니다.";
    if (page == 7 || page == 9) {
      r.KeptSource = page == 7 ? 3 : 1;
      r.KeptSourceReason = down + "\r(detail)";
    }
    return r;
  };
  dialogs.InputAnswers = {std::string("1-12")};
  dialogs.FileAnswers = {dir.File("twelve.pdf")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(builds, 12);
  EXPECT_EQ(dialogs.MessageTexts(),
            std::vector<std::string>({"번역에 실패했습니다.",
                                      "5 페이지를 만들지 못했습니다. (PDF 문서를 처리하는 중 오류가 발생했습니다. (broken))\n"
                                      "11 페이지를 만들지 못했습니다. (PDF 문서를 처리하는 중 오류가 발생했습니다. (broken))\n"
                                      "번역문 일부가 블록에 다 들어가지 않아 잘린 페이지: 2, 9\n"
                                      "7 페이지: 블록 3개를 번역하지 못해 원문을 두었습니다. (" + down + " (detail))\n"
                                      "9 페이지: 블록 1개를 번역하지 못해 원문을 두었습니다. (" + down + " (detail))"}));
  EXPECT_EQ(w.Status().Text(4).toStdString(),
            "문서 번역이 완료되었습니다. 만들지 못한 페이지: 5, 11. 잘린 페이지: 2, 9. 원문을 둔 블록이 있는 페이지: 7, 9.");
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("twelve.pdf")));
  EXPECT_EQ(saved.GetPageCount(), 9);

  // One page: its cut note as before, its kept blocks in the status bar.
  onBuild = nullptr;
  dialogs.Messages.clear();
  w.Navigation().SpeedButtonFirstPageClick();
  for (int i = 0; i < 8; ++i) w.Navigation().SpeedButtonNextPageClick();
  ASSERT_EQ(w.Docs().PdfView->PageNumber(), 9);
  w.Translation().mnuTranslatePageClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"9 페이지의 번역문 일부가 잘렸습니다."}));
  EXPECT_EQ(w.Status().Text(4).toStdString(), "9 페이지: 블록 1개를 번역하지 못해 원문을 두었습니다. (" + down + " (detail))");
}

// A range that holds no page of the document is refused in words before
// the run; every run's bar starts from its own first page.
TEST_F(Translation, RangeIsCheckedBeforeTheRunAndTheBarStartsFromItsFirstPage) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("book.pdf", 40));
  for (const char* answer : {"200-300", "41", "9-5"}) {
    SCOPED_TRACE(answer);
    dialogs.Messages.clear();
    dialogs.InputAnswers = {std::string(answer)};
    w.Translation().mnuTranslateDocumentClick();
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"번역할 페이지 범위가 올바르지 않습니다.(1 ~ 40)"}));
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(frmProgress->isVisible());
  }
  std::vector<std::pair<int, int>> bars;  // value and minimum at each page
  onBuild = [&](int) { bars.emplace_back(frmProgress->pbDocument->value(), frmProgress->pbDocument->minimum()); };
  dialogs.InputAnswers = {std::string("29-40")};
  dialogs.FileAnswers = {dir.File("part.pdf")};
  w.Translation().mnuTranslateDocumentClick();
  ASSERT_EQ(bars.size(), 12u);
  EXPECT_EQ(bars[3], (std::pair<int, int>{4, 0}));
  EXPECT_EQ(frmProgress->pbDocument->maximum(), 12);
}

// Ctrl+Q, the program's exit, works while the progress window has the
// focus: the run stops and the window closes once it has.
TEST_F(Translation, ExitShortcutWorksFromTheProgressWindow) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 6));
  onBuild = [&](int page) {
    if (page != 2) return;
    frmProgress->activateWindow();
    QApplication::setActiveWindow(frmProgress);
    QTest::keyClick(frmProgress, Qt::Key_Q, Qt::ControlModifier);
  };
  dialogs.InputAnswers = {std::string("1-6")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(w.Status().Text(4).toStdString(), "문서 번역이 취소되었습니다.");
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
}

// Damaged files whose pages cannot all be loaded: each such page is named
// once and left out, the others are translated, and the count the document
// opened with stays.
TEST_F(Translation, PagesThatCannotBeLoadedAreNamedAndSkipped) {
  InstallFont();
  // Eight pages; Damage spoils the file given the pages' object numbers.
  auto eightPages = [](const std::function<void(TRawPdf&, std::vector<int>)>& damage) {
    TRawPdf raw;
    std::vector<int> pages;
    for (int i = 1; i <= 8; ++i) pages.push_back(raw.AddPage(TextPage({"Page " + std::to_string(i) + " text."})));
    damage(raw, pages);
    return raw.Bytes();
  };
  auto kids = [](const std::vector<int>& pages) {
    std::string k;
    for (int p : pages) k += std::to_string(p) + " 0 R ";
    return "[" + k + "]";
  };
  struct Case {
    const char* Name;
    std::string Data;
    std::vector<int> Built;
    std::vector<std::string> Warnings;
    int ShownAfter;  // the page shown at the end
  } cases[] = {
      // In place of page 5 the tree holds a subtree that claims a page and
      // has none.
      {"page 5 is lost",
       eightPages([&kids](TRawPdf& raw, std::vector<int> pages) {
         pages[4] = raw.Add("<< /Type /Pages /Parent 2 0 R /Count 1 >>");
         raw.SetPageTree("<< /Type /Pages /Kids " + kids(pages) + " /Count 8 >>");
       }),
       {1, 2, 3, 4, 6, 7, 8},
       {"5 페이지를 읽을 수 없습니다."},
       1},
      {"tree holds four of its eight pages",
       eightPages([&kids](TRawPdf& raw, std::vector<int> pages) {
         raw.SetPageTree("<< /Type /Pages /Kids " + kids({pages.begin(), pages.begin() + 4}) + " /Count 8 >>");
       }),
       {1, 2, 3, 4},
       {"5 페이지를 읽을 수 없습니다.", "6 페이지를 읽을 수 없습니다.", "7 페이지를 읽을 수 없습니다.",
        "8 페이지를 읽을 수 없습니다."},
       1},
      // Page 5 is found only by repairing the file, and the repair takes a
      // stale page tree: every page but the one loaded last is lost, the
      // page to go back to as well.
      {"tree breaks while pages load",
       eightPages([](TRawPdf& raw, std::vector<int> pages) {
         raw.MisplaceInXref(pages[4]);
         raw.AddStaleCopy(2, "null");
       }),
       {1, 2, 3, 4, 5},
       {"6 페이지를 읽을 수 없습니다.", "7 페이지를 읽을 수 없습니다.", "8 페이지를 읽을 수 없습니다.",
        "1 페이지를 읽을 수 없습니다."},
       5},
  };
  TfrmMain& w = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string f = dir.File("doc.pdf");
    WriteFileText(f, c.Data);
    w.Documents().OpenPdf(f);
    ASSERT_TRUE(w.Docs().PdfView->Active());
    builds = 0;
    seenPages.clear();
    dialogs.Messages.clear();
    dialogs.InputAnswers = {std::string("1-8")};
    const std::string out = dir.File("out.pdf");
    dialogs.FileAnswers = {out};
    w.Translation().mnuTranslateDocumentClick();
    EXPECT_EQ(dialogs.MessageTexts(), c.Warnings);
    for (const auto& m : dialogs.Messages) EXPECT_EQ(m.Kind, TMsgKind::Warning);
    EXPECT_EQ(seenPages, c.Built);
    EXPECT_EQ(dialogs.FileDialogs.back().FileName, "doc_ko.pdf");
    TPdf saved;
    saved.LoadDocument(ReadFileText(out));
    EXPECT_EQ(saved.GetPageCount(), static_cast<int>(c.Built.size()));
    // Back on the page shown before where it can be, with the count the
    // document opened with.
    EXPECT_EQ(w.Docs().PdfView->PageNumber(), c.ShownAfter);
    EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), QString("%1 of 8").arg(c.ShownAfter));
    EXPECT_FALSE(frmProgress->isVisible());
    w.Documents().mnuCloseFileClick();
  }
}

TEST_F(Translation, CancelKeepsThePagesForTheSaveCommand) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 10));
  w.View().SelectZoom(6);
  onBuild = [](int page) {
    if (page == 3) frmProgress->btnCancelClick();
  };
  dialogs.InputAnswers = {std::string("1-10")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(w.Status().Text(4), "문서 번역이 취소되었습니다.");
  EXPECT_FALSE(frmProgress->isVisible());
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 3);  // stays on the page reached
  ASSERT_TRUE(w.Docs().PdfNew.Active());
  EXPECT_EQ(w.Docs().PdfNew.GetPageCount(), 3);
  EXPECT_TRUE(w.Action("mnuSavePDF")->isEnabled());
  EXPECT_TRUE(dialogs.FileDialogs.empty());  // nothing offered
  dialogs.FileAnswers = {dir.File("partial.pdf")};
  w.Action("mnuSavePDF")->trigger();
  EXPECT_EQ(dialogs.FileDialogs.back().FileName, "doc_ko.pdf");
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("partial.pdf")));
  EXPECT_EQ(saved.GetPageCount(), 3);
  // A new run drops the kept pages.
  onBuild = nullptr;
  dialogs.InputAnswers = {std::string("2-2")};
  dialogs.FileAnswers = {std::nullopt};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_FALSE(w.Docs().PdfNew.Active());

  // A Cancel during the last page ends the run as cancelled as well: no
  // "done", nothing offered, the pages kept for the save command.
  onBuild = [](int page) {
    if (page == 10) frmProgress->btnCancelClick();
  };
  dialogs.InputAnswers = {std::string("8-10")};
  const size_t fileDialogs = dialogs.FileDialogs.size();
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(w.Status().Text(4), "문서 번역이 취소되었습니다.");
  EXPECT_FALSE(frmProgress->isVisible());
  EXPECT_EQ(dialogs.FileDialogs.size(), fileDialogs);
  ASSERT_TRUE(w.Docs().PdfNew.Active());
  EXPECT_EQ(w.Docs().PdfNew.GetPageCount(), 3);
  EXPECT_TRUE(w.Action("mnuSavePDF")->isEnabled());
}

TEST_F(Translation, KeptPagesDoNotOutliveTheirDocument) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("old.pdf", 10));
  onBuild = [](int page) {
    if (page == 3) frmProgress->btnCancelClick();
  };
  dialogs.InputAnswers = {std::string("1-10")};
  w.Translation().mnuTranslateDocumentClick();
  ASSERT_TRUE(w.Docs().PdfNew.Active());
  onBuild = nullptr;

  // Another document, one page of another size: F5 and save give its page.
  TRawPdf other;
  other.AddPage(TextPage({"Other text."}), "/MediaBox [0 0 400 500]");
  const std::string f = dir.File("new.pdf");
  WriteFileText(f, other.Bytes());
  w.Documents().OpenPdf(f);
  EXPECT_FALSE(w.Docs().PdfNew.Active());
  w.Action("mnuTranslatePage")->trigger();
  dialogs.FileAnswers = {dir.File("new_ko.pdf")};
  w.Action("mnuSavePDF")->trigger();
  EXPECT_EQ(dialogs.FileDialogs.back().FileName, "new_ko.pdf");
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("new_ko.pdf")));
  ASSERT_EQ(saved.GetPageCount(), 1);
  EXPECT_DOUBLE_EQ(saved.GetPageWidth(1), 400);

  // Closing the document drops a kept result as well.
  onBuild = [](int) { frmProgress->btnCancelClick(); };
  w.Documents().OpenPdf(Document("two.pdf", 2));
  dialogs.InputAnswers = {std::string("1-2")};
  w.Translation().mnuTranslateDocumentClick();
  ASSERT_TRUE(w.Docs().PdfNew.Active());
  w.Action("mnuCloseFile")->trigger();
  EXPECT_FALSE(w.Docs().PdfNew.Active());
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
}

TEST_F(Translation, ViewChangesAndSavingWaitForTheLoop) {
  InstallFont();
  // Five pages; the first has a link to the third.
  TRawPdf raw;
  const int annot = raw.Reserve();
  raw.AddPage(TextPage({"Page 1 text."}), "/MediaBox [0 0 612 792] /Annots [" + std::to_string(annot) + " 0 R]");
  int third = 0;
  for (int i = 2; i <= 5; ++i) {
    int page = raw.AddPage(TextPage({"Page " + std::to_string(i) + " text."}));
    if (i == 3) third = page;
  }
  raw.Set(annot, "<< /Type /Annot /Subtype /Link /Rect [72 400 300 450] /Border [0 0 0] /Dest [" +
                     std::to_string(third) + " 0 R /Fit] >>");
  const std::string f = dir.File("doc.pdf");
  WriteFileText(f, raw.Bytes());
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  auto clickLink = [&] {
    TPdfView& v = w.Docs().PdfView->View();
    ASSERT_EQ(v.GetLinkAnnotationCount(), 1);
    TRect r = v.PageToDevice(v.GetLinkAnnotation(0).Rect);
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    ASSERT_NE(v.LinkAnnotationAtPos(x, y), -1);
    w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, false, x, y);
  };
  w.View().SelectZoom(4);  // 150 %: the page build runs at 100 %
  w.Action("mnuTranslatePage")->trigger();
  ASSERT_TRUE(w.Docs().PdfKR.Active());
  dialogs.FileAnswers = {dir.File("during.pdf")};
  int pageDuring = 0, zoomDuring = -1, widthDuring = 0;
  QRect krDuring, krBefore;
  onBuild = [&](int) {
    // While the page is written: zoom in, the zoom list, the pop-up zoom,
    // the next page by link, key, button and menu, and save.
    krBefore = w.Docs().PdfViewKR->geometry();
    clickLink();
    w.View().SpeedButtonZoomInClick();
    w.View().SpeedButtonZoomOutClick();
    w.View().SelectZoom(6);
    w.Ui().ComboBoxZoom->setCurrentIndex(7);
    w.View().ComboBoxZoomChange();
    w.View().mnuPopupZoom25Click(7);
    int key = Qt::Key_Right;
    w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
    key = Qt::Key_End;
    w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
    w.Navigation().SpeedButtonNextPageClick();
    w.Action("mnuNavLast")->trigger();
    w.Action("mnuSavePDF")->trigger();
    pageDuring = w.Docs().PdfView->PageNumber();
    zoomDuring = w.Ui().ComboBoxZoom->currentIndex();
    widthDuring = w.Docs().PdfView->width();
    krDuring = w.Docs().PdfViewKR->geometry();
  };
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_EQ(pageDuring, 1);
  EXPECT_EQ(zoomDuring, 2);    // the list shows the zoom in use
  EXPECT_EQ(widthDuring, 816);  // still laid out at 100 %
  EXPECT_EQ(krDuring, krBefore);
  EXPECT_TRUE(dialogs.FileDialogs.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("during.pdf")));
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 4);  // restored afterwards
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 2);

  // The same during a document run; the run ends where it should.
  dialogs.InputAnswers = {std::string("2-3")};
  dialogs.FileAnswers = {dir.File("range.pdf")};
  std::vector<int> pages;
  onBuild = [&](int page) {
    w.Navigation().SpeedButtonNextPageClick();
    w.View().SpeedButtonZoomInClick();
    w.Translation().mnuSavePDFClick();
    pages.push_back(w.Docs().PdfView->PageNumber());
  };
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(pages, std::vector<int>({2, 3}));
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);  // only the run's own offer
  EXPECT_EQ(dialogs.FileDialogs[0].FileName, "doc_002_003.pdf");
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 1);
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 4);

  // Idle again: the same commands work.
  onBuild = nullptr;
  w.Navigation().SpeedButtonNextPageClick();
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);
  w.View().SpeedButtonZoomInClick();
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 5);
  w.Navigation().SpeedButtonFirstPageClick();
  clickLink();
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 3);
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
}

TEST_F(Translation, LoopsDoNotRunTwiceAndClosingWaits) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 5));
  int closedDuring = -1;
  onBuild = [&](int page) {
    if (page == 1) {
      // The user presses F5, F9 and Shift+F5 while the loop pumps messages.
      w.Action("mnuTranslatePage")->trigger();
      w.Action("mnuTranslateDocument")->trigger();
      w.Docs().SelectionStart = 0;
      w.Docs().SelectionEnd = 3;
      w.Action("mnuTranslateSelText")->trigger();
    }
    if (page == 2) {
      w.Action("mnuCloseFile")->trigger();
      closedDuring = w.Docs().Pdf.Active() ? 1 : 0;
    }
  };
  dialogs.InputAnswers = {std::string("1-5")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_EQ(closedDuring, 1);  // the document stayed open for the loop
  EXPECT_EQ(builds, 2);        // closing asked the loop to stop
  EXPECT_EQ(dialogs.Queries.size(), 1u);
  EXPECT_TRUE(dialogs.Messages.empty());
  QApplication::processEvents();
  EXPECT_FALSE(w.Docs().Pdf.Active());
  EXPECT_FALSE(w.Docs().PdfView->Active());

  // Closing the window during a page build closes it afterwards.
  w.Documents().OpenPdf(Document("doc2.pdf", 1));
  bool visibleDuring = false;
  onBuild = [&](int) {
    w.close();
    visibleDuring = w.isVisible();
  };
  w.Translation().mnuTranslatePageClick();
  EXPECT_TRUE(visibleDuring);
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
}

// A page build runs under the window's loop guard, and the pump it is
// handed lets queued window events run.
TEST_F(Translation, PageBuildsHoldTheGuardAndPumpEvents) {
  InstallFont();
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 1));
  bool ran = false;
  TJobKind kindDuring = TJobKind::None;
  w.Translation().PageBuilder = [&](TPdfView& source, TPdf& target, const TPageBuildOptions&,
                                    const std::function<void()>& pump) {
    QMetaObject::invokeMethod(
        &w, [&] { ran = true; }, Qt::QueuedConnection);
    kindDuring = w.Jobs().Kind();
    pump();
    target.AddPage(target.GetPageCount() + 1, source.GetPageWidth(), source.GetPageHeight());
    TPageBuildResult r;
    r.Ok = true;
    return r;
  };
  w.Translation().mnuTranslatePageClick();
  EXPECT_TRUE(ran);
  EXPECT_EQ(kindDuring, TJobKind::Translation);
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
}

// --- Selected text ---

TEST_F(Translation, SelectedTextFlattenedAndReversed) {
  TFakeService google;
  google.Reply(TFakeReply::Json(R"([[["번역된 문장","src"]]])"));
  std::string f = Document("doc.pdf", 1, {"alpha beta", "gamma delta"});
  TfrmMain& w = Start();
  Set("Endpoints", "Google", google.Url());
  w.Documents().OpenPdf(f);
  w.Translation().mnuTranslateSelTextClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"선택한 텍스트가 없습니다."}));
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Information);
  // From "gamma" back to "beta", right to left.
  w.Docs().SelectionStart = IndexOf(u"gamma") + 4;
  w.Docs().SelectionEnd = IndexOf(u"beta");
  w.Translation().mnuTranslateSelTextClick();
  ASSERT_EQ(google.RequestCount(), 1u);
  QString q;
  for (const QString& part : QString::fromStdString(google.Last().Query).split('&'))
    if (part.startsWith("q=")) q = QUrl::fromPercentEncoding(part.mid(2).replace('+', ' ').toUtf8());
  EXPECT_EQ(q.trimmed().toStdString(), "beta gamma");
  EXPECT_EQ(w.Ui().ResultWindow->Source(), "beta gamma");
  EXPECT_EQ(w.Ui().ResultWindow->Target(), "번역된 문장");
  EXPECT_TRUE(w.Ui().ResultWindow->isVisible());
  EXPECT_TRUE(w.Ui().ResultWindow->mnuShowSourceText->isVisible());

  // The dictionary gets the same words, encoded.
  w.Translation().mnuWordDictionaryClick();
  ASSERT_EQ(dialogs.Opened.size(), 1u);
  EXPECT_EQ(dialogs.Opened[0].substr(dialogs.Opened[0].find("query=") + 6), "beta%0D%0Agamma");
  // Ctrl+W on the window reaches the hidden dictionary item.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(dialogs.Opened.size(), 2u);
  EXPECT_EQ(dialogs.Opened[1], dialogs.Opened[0]);
}

TEST_F(Translation, LocalEngineRefusalsAndNoRequestCases) {
  TFakeService server;
  std::string f = Document("doc.pdf", 1, {"alpha beta"});
  TfrmMain& w = Start();
  Set("Tranlation", "DefaultEngine", server.Url());
  w.Documents().OpenPdf(f);
  w.Engines().EngineItem(teDefault)->trigger();
  w.Docs().SelectionStart = 0;
  w.Docs().SelectionEnd = 4;
  w.Ui().cbxTargetLang->setCurrentIndex(2);  // 일본어
  w.Translation().mnuTranslateSelTextClick();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>({"기본 번역엔진은 영어만 번역 가능합니다."}));
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_FALSE(w.Ui().ResultWindow->isVisible());
  // From Japanese to Korean with the local engine: no request, the text as
  // its own translation.
  w.Ui().cbxSourceLang->setCurrentIndex(2);
  w.Ui().cbxTargetLang->setCurrentIndex(0);
  w.Translation().mnuTranslateSelTextClick();
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(w.Ui().ResultWindow->Target(), "alpha");
  // Same language on both sides, any engine: no request.
  w.Engines().EngineItem(teOpenAI)->trigger();
  w.Ui().cbxSourceLang->setCurrentIndex(0);
  std::string error;
  EXPECT_EQ(w.Translation().TranslateText("x y", error), "x y");
  EXPECT_EQ(error, "");
  // A missing key ends in the error box and the cursor is back.
  w.Ui().cbxSourceLang->setCurrentIndex(1);
  w.Action("mnuTranslateSelText")->trigger();
  EXPECT_EQ(dialogs.Messages.back().Kind, TMsgKind::Error);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- View interaction ---

TEST_F(Translation, DoubleClickSelectionsAndImmediateTranslation) {
  TFakeService google;
  google.Reply(TFakeReply::Json(R"([[["T","S"]]])"));
  std::string f = Document("doc.pdf", 1, {"One two, three. Four five six. Seven"});
  TfrmMain& w = Start();
  Set("Endpoints", "Google", google.Url());
  w.Documents().OpenPdf(f);
  auto dbl = [&](const std::u16string& at, Qt::KeyboardModifiers mods) {
    QPoint p = CharAt(IndexOf(at));
    w.Interaction().PdfViewMouseDown(Qt::LeftButton, mods, false, p.x(), p.y());
    w.Interaction().PdfViewMouseUp(Qt::LeftButton, mods, p.x(), p.y());
    w.Interaction().PdfViewMouseDown(Qt::LeftButton, mods, true, p.x(), p.y());
    w.Interaction().PdfViewMouseUp(Qt::LeftButton, mods, p.x(), p.y());
  };
  dbl(u"wo,", Qt::NoModifier);
  EXPECT_EQ(Selected(), "two");
  EXPECT_FALSE(w.Docs().Selecting);
  dbl(u"ive", Qt::ShiftModifier);
  EXPECT_EQ(Selected(), " Four five six.");
  EXPECT_EQ(google.RequestCount(), 0u);  // immediate translation is off
  dbl(u"even", Qt::ShiftModifier);
  EXPECT_EQ(Selected(), " Seven");
  // Ctrl translates at once; Shift only with the switch on.
  dbl(u"hree", Qt::ControlModifier);
  EXPECT_EQ(Selected(), "three");
  EXPECT_EQ(google.RequestCount(), 1u);
  EXPECT_EQ(w.Ui().ResultWindow->Source(), "three");
  Set("Translation", "ImmediateTranslate", "1");
  dbl(u"ne two", Qt::ShiftModifier);
  EXPECT_EQ(google.RequestCount(), 2u);
  EXPECT_EQ(w.Ui().ResultWindow->Source(), "One two, three.");

  // Keys: Ctrl+C copies a reversed selection; Escape clears; with nothing
  // selected Ctrl+C leaves the clipboard alone.
  w.Docs().SelectionStart = IndexOf(u"five") + 3;
  w.Docs().SelectionEnd = IndexOf(u"Four");
  int key = Qt::Key_C;
  w.Interaction().PdfViewKeyDown(key, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Four five");
  key = Qt::Key_Escape;
  w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(w.Docs().SelectionStart, -1);
  key = Qt::Key_C;
  w.Interaction().PdfViewKeyDown(key, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Four five");
  key = Qt::Key_A;
  w.Interaction().PdfViewKeyDown(key, Qt::ControlModifier);
  EXPECT_EQ(w.Docs().SelectionStart, 0);
  EXPECT_EQ(w.Docs().SelectionEnd, w.Docs().PdfView->View().GetCharacterCount() - 1);
  // A drag from right to left.
  QPoint a = CharAt(IndexOf(u"six")), b = CharAt(IndexOf(u"Four"));
  w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, false, a.x(), a.y());
  EXPECT_TRUE(w.Docs().Selecting);
  w.Interaction().PdfViewMouseMove(Qt::LeftButton, Qt::NoModifier, a.x(), a.y());
  w.Interaction().PdfViewMouseMove(Qt::LeftButton, Qt::NoModifier, b.x(), b.y());
  w.Interaction().PdfViewMouseUp(Qt::LeftButton, Qt::NoModifier, b.x(), b.y());
  EXPECT_GT(w.Docs().SelectionStart, w.Docs().SelectionEnd);
  EXPECT_EQ(Selected(), "Four five s");
}

TEST_F(Translation, PageChangeResetsAndKeysTurnPages) {
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 3));
  w.Docs().SelectionStart = 1;
  w.Docs().SelectionEnd = 2;
  w.Docs().SearchStart = 0;
  w.Docs().SearchEnd = 1;
  w.Docs().Selecting = true;
  w.Docs().FRects.resize(2);
  w.Action("mnuSavePDF")->setEnabled(true);
  w.Action("mnuTextOnly")->setEnabled(true);
  int key = Qt::Key_Right;
  w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);
  EXPECT_EQ(w.Docs().SelectionStart, -1);
  EXPECT_EQ(w.Docs().SelectionEnd, -1);
  EXPECT_EQ(w.Docs().SearchStart, -1);
  EXPECT_EQ(w.Docs().SearchEnd, -1);
  EXPECT_FALSE(w.Docs().Selecting);
  EXPECT_TRUE(w.Docs().FRects.empty());
  EXPECT_FALSE(w.Action("mnuSavePDF")->isEnabled());
  EXPECT_FALSE(w.Action("mnuTextOnly")->isEnabled());
  EXPECT_EQ(w.Status().Text(1), "2 / 3 페이지");
  key = Qt::Key_End;
  w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 3);
  key = Qt::Key_PageDown;  // the last page: consumed, nothing happens
  w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 3);
  key = Qt::Key_Home;
  w.Interaction().PdfViewKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 1);
}

TEST_F(Translation, HoverHintsOverTranslatedBlocks) {
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 1));
  TTextRect empty, full;
  empty.Left = 100, empty.Top = 100, empty.Right = 200, empty.Bottom = 150;
  empty.TargetText = "";
  full.Left = 100, full.Top = 100, full.Right = 400, full.Bottom = 300;
  full.TargetText = "번역 " + std::string(70, 'x') + " 끝";
  w.Docs().FRects = {empty, full};
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
  EXPECT_TRUE(w.Docs().PdfView->toolTip().isEmpty());  // the switch is off
  Set("Translation", "ShowTragetText", "1");
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
  // Wrapped at the first space at or beyond byte 60.
  EXPECT_EQ(ShownTip(w.Docs().PdfView), QString::fromStdString("번역 " + std::string(70, 'x') + " \n끝"));
  // The first block under the point decides, even with an empty text.
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 150, 120);
  EXPECT_TRUE(w.Docs().PdfView->toolTip().isEmpty());
  w.Docs().FRects[1].TargetText = std::string(60, 'a') + " b";
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
  EXPECT_EQ(ShownTip(w.Docs().PdfView), QString::fromStdString(std::string(60, 'a') + " \nb"));
  // Text that looks like markup is shown as it is.
  w.Docs().FRects[1].TargetText = "<b>x</b> &amp; <br>y";
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
  EXPECT_EQ(ShownTip(w.Docs().PdfView), "<b>x</b> &amp; <br>y");
  // The highlight is painted over the block.
  QImage shot = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(350, 250)), QColor(128, 192, 240));
  // No hints in a fit mode.
  w.View().SelectZoom(9);
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, 300, 200);
  EXPECT_TRUE(w.Docs().PdfView->toolTip().isEmpty());
}

TEST_F(Translation, RubberBandLeavesNoTrail) {
  TRawPdf empty;
  empty.AddPage("0 0 m 1 1 l S");
  std::string f = dir.File("blank.pdf");
  WriteFileText(f, empty.Bytes());
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, false, 10, 10);
  EXPECT_TRUE(w.Docs().FOCRSelecting);
  w.Interaction().PdfViewMouseMove(Qt::LeftButton, Qt::NoModifier, 200, 200);
  w.Interaction().PdfViewMouseMove(Qt::LeftButton, Qt::NoModifier, 60, 50);
  w.Interaction().PdfViewMouseUp(Qt::LeftButton, Qt::NoModifier, 60, 50);
  EXPECT_EQ(w.Docs().FSelectedRect.left(), 10);
  EXPECT_EQ(w.Docs().FSelectedRect.top(), 10);
  EXPECT_EQ(w.Docs().FSelectedRect.right(), 60);
  EXPECT_EQ(w.Docs().FSelectedRect.bottom(), 50);
  QImage shot = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor(128, 192, 240));
  EXPECT_EQ(QColor(shot.pixel(150, 150)), QColor(Qt::white));  // the larger band is gone
  // A press keeps the band; a page change does not clear it.
  w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, false, 5, 5);
  EXPECT_TRUE(w.Docs().FOCRSelecting);
}

TEST_F(Translation, WebLinkOpensOnceOnADoubleClick) {
  TfrmMain& w = Start();
  w.Documents().OpenPdf(Document("doc.pdf", 1, {"see http://example.com/a now"}));
  ASSERT_GT(w.Docs().PdfView->View().GetWebLinkCount(), 0);
  QPoint p = CharAt(IndexOf(u"example"));
  w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, false, p.x(), p.y());
  w.Interaction().PdfViewMouseUp(Qt::LeftButton, Qt::NoModifier, p.x(), p.y());
  w.Interaction().PdfViewMouseDown(Qt::LeftButton, Qt::NoModifier, true, p.x(), p.y());
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>({"http://example.com/a"}));
  EXPECT_EQ(w.Docs().SelectionStart, -1);

  // Over the link the hand stays, also with hover hints on and no block
  // under the point; over plain text the I-beam.
  Set("Translation", "ShowTragetText", "1");
  TTextRect far;
  far.Left = 700, far.Top = 900, far.Right = 750, far.Bottom = 950;
  far.TargetText = "먼 블록";
  w.Docs().FRects = {far};
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, p.x(), p.y());
  EXPECT_EQ(w.Docs().PdfView->cursor().shape(), Qt::PointingHandCursor);
  QPoint t = CharAt(IndexOf(u"see"));
  w.Interaction().PdfViewMouseMove(Qt::NoButton, Qt::NoModifier, t.x(), t.y());
  EXPECT_EQ(w.Docs().PdfView->cursor().shape(), Qt::IBeamCursor);
}

}  // namespace

namespace {

// F5 with the page creator itself: grouping mode, the web engine pointed at
// a fake service.
TEST_F(Translation, PageCreatorBuildsTheTranslatedPage) {
  InstallFont();
  TFakeService google;
  google.Reply(TFakeReply::Json(R"([[["번역된 글","src"]]])"));
  std::string f = Document("doc.pdf", 2, {"The first line of text here.", "", "", "", "Another block far below."});
  TfrmMain& w = Start();
  w.Translation().PageBuilder = DefaultPageBuilder();
  Set("Endpoints", "Google", google.Url());
  Set("Translation", "NoServer", "1");
  w.Documents().OpenPdf(f);
  w.View().SelectZoom(3);
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 3);
  ASSERT_TRUE(w.Docs().PdfKR.Active());
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  ASSERT_EQ(w.Docs().FRects.size(), 2u);
  EXPECT_LT(w.Docs().FRects[0].Top, w.Docs().FRects[1].Top);
  EXPECT_GE(google.RequestCount(), 2u);
  const std::string memo = w.Ui().Memo1->toPlainText().toStdString();
  EXPECT_EQ(memo, "The first line of text here.\n번역된 글\n\nAnother block far below.\n번역된 글\n\n");
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 1);
  // The translated page carries the translation as text.
  w.Docs().PdfKR.SetPageNumber(1);
  TPdfView check;
  check.SetDocument(&w.Docs().PdfKR);
  check.SetActive(true);
  std::u16string text = check.Text(0, check.GetCharacterCount());
  EXPECT_NE(text.find(u"번역된"), std::u16string::npos);

  // The local engine without its server is the page creator's refusal.
  w.Navigation().SpeedButtonNextPageClick();
  w.Engines().EngineItem(teDefault)->trigger();
  w.Translation().mnuTranslatePageClick();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_TRUE(w.Docs().FRects.empty());
}


// When no request of a page comes back translated (a refused key, a busy or
// broken service, a service that is down), F5 and the document translation
// show the engine's message as a failed page and build nothing.
TEST_F(Translation, PageWhoseRequestsAllFailIsAFailedPage) {
  // A refusal scripted as final ends the request without waiting.
  const TShortRateLimitWait shortWait;
  InstallFont();
  TFakeService google;
  struct Case {
    const char* Name;
    std::optional<TFakeReply> Reply;  // none: nothing listens
  } cases[] = {
      {"refused key", TFakeReply::Json(R"({"error":"forbidden"})", 403, "Forbidden")},
      {"too many requests", TFakeReply::Text("slow down", 429, "Too Many Requests")},
      {"server error", TFakeReply::Text("oops", 500, "Internal Server Error")},
      {"connection dropped", TFakeReply::Dropped()},
      {"service down", std::nullopt},
  };
  const std::string f =
      Document("doc.pdf", 2, {"The first line of text here.", "", "", "", "Another block far below."});
  TfrmMain& w = Start();
  w.Translation().PageBuilder = DefaultPageBuilder();
  Set("Translation", "NoServer", "1");
  w.Documents().OpenPdf(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Reply) google.Reply(*c.Reply);
    Set("Endpoints", "Google", c.Reply ? google.Url() : TFakeService::ClosedPortUrl());
    const size_t requestsBefore = google.RequestCount();
    dialogs.Messages.clear();
    w.Ui().PageControl1->setCurrentIndex(0);
    w.Action("mnuTranslatePage")->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("Google 번역 요청 실패", 0), 0u) << dialogs.Messages[0].Text;
    if (c.Reply) {
      EXPECT_GT(google.RequestCount(), requestsBefore);
    }
    // Nothing claims success: no page, no text, nothing to save.
    EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 0);
    EXPECT_TRUE(w.Docs().FRects.empty());
    EXPECT_TRUE(w.Ui().Memo1->toPlainText().isEmpty());
    EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 0);
    EXPECT_FALSE(w.Action("mnuSavePDF")->isEnabled());
    EXPECT_FALSE(w.Action("mnuTextOnly")->isEnabled());

    // The document: one warning per page, and nothing offered for saving.
    dialogs.Messages.clear();
    dialogs.FileDialogs.clear();
    dialogs.InputAnswers = {std::string("1-2")};
    w.Action("mnuTranslateDocument")->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    for (const auto& m : dialogs.Messages) {
      EXPECT_EQ(m.Kind, TMsgKind::Warning);
      EXPECT_EQ(m.Text.rfind("Google 번역 요청 실패", 0), 0u) << m.Text;
    }
    EXPECT_TRUE(dialogs.FileDialogs.empty());
    EXPECT_TRUE(dialogs.Opened.empty());
    EXPECT_FALSE(w.Docs().PdfNew.Active());
    EXPECT_EQ(w.Docs().PdfView->PageNumber(), 1);
  }
}

}  // namespace

// Through the real page build: a block the engine refuses keeps its text,
// the other is translated and the page is shown, and the status bar says
// how many blocks kept theirs and why.
TEST_F(Translation, APageWithSomeFailedBlocksIsShownAndSaysSo) {
  InstallFont();
  TFakeService google;
  google.Respond([](const TRecordedRequest& r) {
    if (r.Query.find("Another") != std::string::npos) return TFakeReply::Text("oops", 500, "Internal Server Error");
    return TFakeReply::Json(R"([[["첫 줄 번역","src"]]])");
  });
  const std::string f =
      Document("doc.pdf", 1, {"The first line of text here.", "", "", "", "Another block far below."});
  TfrmMain& w = Start();
  w.Translation().PageBuilder = DefaultPageBuilder();
  Set("Translation", "NoServer", "1");
  Set("Endpoints", "Google", google.Url());
  w.Documents().OpenPdf(f);
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.MessageTexts()[0];
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_EQ(w.Status().Text(4).toStdString(),
            "1 페이지: 블록 1개를 번역하지 못해 원문을 두었습니다. (Google 번역 요청 실패: 번역 요청 중 에러가 "
            "발생했습니다.)");
  const std::string memo = w.Ui().Memo1->toPlainText().toStdString();
  EXPECT_NE(memo.find("첫 줄 번역"), std::string::npos) << memo;
  EXPECT_NE(memo.find("Another block far below.\nAnother block far below."), std::string::npos) << memo;
}

// A page whose engine takes its time: the window keeps running its events,
// the status bar names the engine and the block waited for, and Esc (F5) or
// the progress window's Cancel (document) ends the requests in flight; the
// cancelled page is not appended, the pages before it stay.
TEST_F(Translation, WaitingPagesSayWhatTheyWaitForAndCancelEndsThem) {
  InstallFont();
  TFakeService google;
  // "Page 2" never gets an answer; the others are answered at once.
  // Page 2 gets no answer; the others are answered at once.
  google.Respond([](const TRecordedRequest& r) {
    if (r.Query.find("Page+2") != std::string::npos) return TFakeReply::Silent();
    return TFakeReply::Json(R"([[["번역된 글","src"]]])");
  });
  TRawPdf pdf;
  for (const char* n : {"1", "2", "3"})
    pdf.AddPage(TextPage({std::string("Page ") + n + " first block.", "", "", "", std::string("Page ") + n + " second."}));
  const std::string f = dir.File("doc.pdf");
  WriteFileText(f, pdf.Bytes());
  TfrmMain& w = Start();
  w.Translation().PageBuilder = DefaultPageBuilder();
  Set("Endpoints", "Google", google.Url());
  Set("Translation", "NoServer", "1");
  w.Documents().OpenPdf(f);
  w.Navigation().SpeedButtonNextPageClick();

  // F5: Esc once both blocks are in flight.
  std::string waiting;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (google.RequestCount() < 2 || !waiting.empty()) return;
    waiting = w.Status().Text(4).toStdString();
    QTest::keyClick(w.Ui().Memo1, Qt::Key_Escape);
  });
  watch.start();
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_EQ(waiting, "구글 번역 블록 1/2 응답 대기 중, Esc: 취소");
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(w.Status().Text(4), "번역이 취소되었습니다.");
  EXPECT_FALSE(w.Docs().PdfKR.Active() && w.Docs().PdfKR.GetPageCount() > 0);
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_TRUE(QTest::qWaitFor([&] { return google.AbandonedCount() == 2; }, 10000));

  // The document: page 1 is built, page 2 waits and is cancelled.
  const size_t before = google.RequestCount();
  bool clicked = false;
  QObject::disconnect(&watch, nullptr, nullptr, nullptr);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (clicked || google.RequestCount() < before + 2 + 2) return;
    clicked = true;
    frmProgress->btnCancel->click();
  });
  dialogs.InputAnswers = {std::string("1-3")};
  w.Translation().mnuTranslateDocumentClick();
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(w.Status().Text(4), "문서 번역이 취소되었습니다.");
  ASSERT_TRUE(w.Docs().PdfNew.Active());
  EXPECT_EQ(w.Docs().PdfNew.GetPageCount(), 1);
  EXPECT_EQ(google.RequestCount(), before + 4);  // page 3 never sent
}

// A page whose forms draw each other 2^30 times: F5 builds it as far as
// its passes got within their bound, while the window waits for them with
// its events running, and the status bar says the page was cut short.
TEST_F(Translation, APageOfEndlessFormsIsBuiltAsFarAsItGotAndSaidSo) {
  TPassBoundScope bound;
  SetPdfPassBound(1.0);
  InstallFont();
  TFakeService google;
  google.Reply(TFakeReply::Json(R"([[["형식 위","src"]]])"));
  const std::string f = dir.File("nested.pdf");
  WriteFileText(f, NestedFormsPdf());
  TfrmMain& w = Start();
  w.Translation().PageBuilder = DefaultPageBuilder();
  Set("Endpoints", "Google", google.Url());
  Set("Translation", "NoServer", "1");
  w.Documents().OpenPdf(f);
  const auto start = std::chrono::steady_clock::now();
  w.Action("mnuTranslatePage")->trigger();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
  ASSERT_TRUE(w.Docs().PdfKR.Active());
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_NE(w.Ui().Memo1->toPlainText().toStdString().find("Above the forms"), std::string::npos);
  EXPECT_EQ(w.Status().Text(4).toStdString(), PageCutShortStatus(1, TPdfPassCut::Time));

  // A document run builds it too, and names it at its end.
  dialogs.InputAnswers = {std::string("1")};
  dialogs.FileAnswers = {dir.File("nested_ko.pdf")};
  w.Action("mnuTranslateDocument")->trigger();
  TPdf saved;
  saved.LoadDocument(ReadFileText(dir.File("nested_ko.pdf")));
  EXPECT_EQ(saved.GetPageCount(), 1);
  const std::string status = w.Status().Text(4).toStdString();
  EXPECT_EQ(status.rfind(DocumentTranslationDoneStatus, 0), 0u) << status;
  EXPECT_NE(status.find("일부만 만든 페이지: 1(시간 초과)."), std::string::npos) << status;
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_NE(dialogs.Messages[0].Text.find("일부만 만든 페이지: 1(시간 초과)"), std::string::npos);
}

// A pass over a page of endless forms with no bound runs beside the window
// until it is stopped: Esc to the window, Cancel in the progress window or
// the program's exit (Ctrl+Q) stops it, and the document run ends
// cancelled; the exit then closes the window.
TEST_F(Translation, EscAndCancelStopAPassTheWindowWaitsFor) {
  TPassBoundScope bound;
  InstallFont();
  // A plain page, the endless forms, a plain page.
  TPdf pages;
  pages.LoadDocument(ReadFileText(Document("plain.pdf", 2, {"A plain page."})));
  TPdf nested;
  nested.LoadDocument(NestedFormsPdf());
  ASSERT_TRUE(pages.ImportPages(nested, "1", 2));
  const std::string f = dir.File("three.pdf");
  ASSERT_TRUE(pages.SaveAs(f));
  struct Case {
    const char* name;
    std::function<void()> stop;
    bool closes = false;
  } cases[] = {
      {"Esc to the window", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }},
      {"Cancel in the progress window", [] { QTest::mouseClick(frmProgress->btnCancel, Qt::LeftButton); }},
      {"Ctrl+Q to the window", [this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file reopens on the page it was left at.
    SetPdfPassBound(1.0);
    TfrmMain& w = Start();
    w.Documents().OpenPdf(f);
    SetPdfPassBound(0);
    dialogs.InputAnswers = {std::string("1-3")};
    // Page 2 is read right after page 1 is built, and only a stop ends it.
    onBuild = [&](int page) {
      if (page == 1) QTimer::singleShot(300, &w, c.stop);
    };
    const auto start = std::chrono::steady_clock::now();
    w.Translation().mnuTranslateDocumentClick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(w.Status().Text(4).toStdString(), "문서 번역이 취소되었습니다.");
    EXPECT_EQ(seenPages, (std::vector<int>{1, 2})) << "page 3 is never built";
    QApplication::processEvents();
    EXPECT_EQ(w.isVisible(), !c.closes);
    seenPages.clear();
    onBuild = nullptr;
    SetPdfPassBound(1.0);
    window.reset();
  }
}
