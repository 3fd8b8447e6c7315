// The OCR commands through the real window, with the real engine on
// scanned-like documents (pages that are one picture each) and scripted
// dialogs: the page OCR, the document OCR with its save, Cancel, closing
// the window during a run, the language items, the hidden region and image
// commands, and every way a run can stop early.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <stdexcept>

#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "ocr/tesseractocr.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "scripteddialogs.h"
#include "support/fakeservice.h"
#include "support/ocrfixture.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/commands/documents.h"
#include "ui/commands/ocr.h"
#include "ui/commands/translation.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/transresult.h"
#include "ui/mainfrm.h"
#include "ui/models/ocrmodel.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"
#include "windowfixture.h"

namespace {

// Each page has one line. Later checks compare against these lines with their blanks removed, such
// as "Pageonespeaksofrivers".
const std::vector<std::vector<std::string>> ThreePages = {
    {"Page one speaks of rivers"}, {"Page two speaks of mountains"}, {"Page three speaks of oceans"}};

// A saved PDF file opened again, its first page shown.
struct TSavedFile {
  // The file is opened into pdf first, and the view is then attached to it, so the view shows the
  // first page.
  explicit TSavedFile(const std::string& file) {
    pdf.SetFileName(file);
    pdf.SetActive(true);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
  // The text runs from character 0 over the view's whole character count, which covers the page
  // shown now.
  std::u16string Text() { return view.Text(0, view.GetCharacterCount()); }
  TPdf pdf;
  TPdfView view{96};
};

// The text of every page of a PDF file, without blanks and line breaks.
std::vector<std::string> PageTexts(const std::string& file) {
  // Each page is shown in turn, from 1 to the page count, before its text is read, because Text
  // reads only the shown page.
  TSavedFile saved(file);
  std::vector<std::string> pages;
  for (int p = 1; p <= saved.pdf.GetPageCount(); ++p) {
    saved.view.SetPageNumber(p);
    pages.push_back(Squeeze(QString::fromStdU16String(saved.Text()).toStdString()));
  }
  return pages;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OcrWindow : public WindowTest {
 protected:
  // The test font is copied to fonts/NanumGothic.ttf because the document OCR needs it;
  // EveryEarlyStopEndsTheRun removes this file to make that run fail. Config.ini is written here,
  // before Start, so the window reads it when it starts.
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(dir.File("fonts"));
    std::filesystem::copy_file(TestFontFile(), dir.File("fonts/NanumGothic.ttf"));
    // English only (it loads fast), and no layout service.
    WriteFileText(dir.File("Config.ini"), "[OCR]\nLang=english\n[Translation]\nNoServer=1\n");
    Prepare = [](TfrmMain&) {};  // "NoServer": nothing to stand in for
  }
  // Writes a PDF whose pages are pictures, starts the window and opens the file. It expects the
  // main view to be active afterwards.
  TfrmMain& Open(const std::vector<std::vector<std::string>>& pages) {
    const std::string file = dir.File("scan.pdf");
    WriteFileText(file, ScannedPdf(pages));
    TfrmMain& w = Start();
    w.Documents().OpenPdf(file);
    EXPECT_TRUE(w.Docs().PdfView->Active());
    return w;
  }
  // Throws rather than returning null, so a test without an engine fails at this point instead of
  // dereferencing null.
  TTesseractOCR5& Engine() {
    TTesseractOCR5* e = window->Ocr().Engine();
    if (!e) throw std::runtime_error("no OCR engine");
    return *e;
  }
  // Lets events run until no run holds the seam.
  void WaitIdle() { ASSERT_TRUE(PumpUntil(window->Jobs(), [&] { return !window->Jobs().Busy(); })); }
  // The status text is read from panel 4.
  std::string Status() const { return window->Status().Text(4).toStdString(); }
  // The memo is squeezed, as the page texts are, so blanks and line breaks do not affect
  // comparisons.
  std::string Memo() const { return Squeeze(window->Ui().Memo1->toPlainText().toStdString()); }
  // The built document is saved and read back, so its checks see what a save would write.
  std::vector<std::string> BuiltPages() {
    const std::string file = dir.File("built.pdf");
    EXPECT_TRUE(window->Docs().PdfKR.SaveAs(file));
    return PageTexts(file);
  }
  // Writes to the loaded configuration while the test runs; the next command that reads the key
  // uses the new value.
  void Set(const char* section, const char* key, const std::string& value) {
    ConfigIni->WriteString(section, key, value);
  }

};

}  // namespace

// --- The engine and its languages ---

TEST_F(OcrWindow, TheEngineLoadsOnceWithTheTickedLanguage) {
  // Without a stored language the Korean and English item is ticked.
  WriteFileText(dir.File("Config.ini"), "[Translation]\nNoServer=1\n");
  TfrmMain& w = Start();
  EXPECT_TRUE(w.Action("mnuOCRKorEng")->isChecked());
  ASSERT_NE(w.Ocr().Engine(), nullptr);
  EXPECT_TRUE(Engine().Ready());
  EXPECT_EQ(Engine().Language(), "kor+eng");
  // Hiding and showing the window keeps the engine it loaded.
  TTesseractOCR5* engine = w.Ocr().Engine();
  // Hiding and showing the window must not build the engine a second time; the pointer stays the
  // same.
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.Ocr().Engine(), engine);
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(OcrWindow, LanguageItemsStoreTheChoiceAndInitialiseAgain) {
  TfrmMain& w = Start();
  EXPECT_TRUE(w.Action("mnuOCREng")->isChecked());
  EXPECT_EQ(Engine().Language(), "eng");

  struct Case {
    const char* Item;
    const char* Stored;
    const char* Language;
  } cases[] = {{"mnuOCRKor", "korean", "kor"}, {"mnuOCRKorEng", "kor+eng", "kor+eng"}, {"mnuOCREng", "english", "eng"}};
  for (const Case& c : cases) {
    w.Action(c.Item)->trigger();
    EXPECT_TRUE(w.Action(c.Item)->isChecked()) << c.Item;
    EXPECT_EQ(Read(ConfigIni, cfg::OcrLang), c.Stored) << c.Item;
    EXPECT_EQ(Engine().Language(), c.Language) << c.Item;
  }
  // The user's own data set for an item is used.
  Set("OCR", "TessDataEn", "eng+kor");
  w.Action("mnuOCREng")->trigger();
  EXPECT_EQ(Engine().Language(), "eng+kor");
  EXPECT_TRUE(dialogs.Messages.empty());

  // Data that cannot be loaded: the box, the choice stays stored, and the
  // engine has no language until a good change.
  Set("OCR", "TessDataKo", "nosuchlanguage");
  w.Action("mnuOCRKor")->trigger();
  ASSERT_EQ(dialogs.MessageTexts(), std::vector<std::string>{OcrDataErrorMessage});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Read(ConfigIni, cfg::OcrLang), "korean");
  EXPECT_FALSE(Engine().Ready());
  w.Action("mnuOCRKorEng")->trigger();
  EXPECT_TRUE(Engine().Ready());
  EXPECT_EQ(Engine().Language(), "kor+eng");
}

TEST_F(OcrWindow, ALanguageChangeDuringARecognitionWaitsForItsEnd) {
  // The Korean data set is made unloadable before the page run starts.
  TfrmMain& w = Open({{"Languages change between pages"}});
  Set("OCR", "TessDataKo", "nosuchlanguage");
  w.Action("mnuOCRPage")->trigger();
  ASSERT_TRUE(Engine().Busy());
  // The language change comes while the page is being recognised. Its error box appears only after
  // WaitIdle, when the run has ended.
  w.Action("mnuOCRKor")->trigger();
  EXPECT_TRUE(dialogs.Messages.empty()) << "not under the running recognition";
  WaitIdle();
  // The page was recognised in English; the change failed afterwards.
  EXPECT_TRUE(Contains(Memo(), "Languageschangebetweenpages")) << Memo();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{OcrDataErrorMessage});
  EXPECT_EQ(Read(ConfigIni, cfg::OcrLang), "korean");
}

TEST_F(OcrWindow, AnEngineThatCannotBeMadeDisablesTheMenu) {
  // The window is built directly instead of through Start, so the factory can be replaced before
  // show creates the engine.
  window = std::make_unique<TfrmMain>();
  window->Ocr().EngineFactory = [](TJobSeam&) -> std::unique_ptr<TTesseractOCR5> {
    throw std::runtime_error("Tesseract library is not loaded");
  };
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->Ocr().Engine(), nullptr);
  EXPECT_FALSE(window->Action("mnuOCR")->isEnabled());
  // The message is the load-failure text followed by the exception's text.
  ASSERT_EQ(dialogs.MessageTexts(),
            std::vector<std::string>{std::string(OcrLoadFailedMessage) + "Tesseract library is not loaded"});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);

  // Opening a document enables the menu again; its commands do nothing.
  const std::string file = dir.File("scan.pdf");
  WriteFileText(file, ScannedPdf({{"No engine here"}}));
  window->Documents().OpenPdf(file);
  EXPECT_TRUE(window->Action("mnuOCR")->isEnabled());
  // The scripted range answer is never used: no query is shown, no run starts and no new message
  // appears.
  dialogs.InputAnswers = {"1-1"};
  window->Action("mnuOCRPage")->trigger();
  window->Action("mnuOCRDocument")->trigger();
  window->Action("mnuOCREng")->trigger();
  EXPECT_FALSE(window->Jobs().Busy());
  EXPECT_TRUE(dialogs.Queries.empty());
  EXPECT_EQ(dialogs.Messages.size(), 1u);
}

// --- Page OCR ---

TEST_F(OcrWindow, PageOcrBuildsAPageWithTheWordsInPlaceAndHoldsOffOtherRuns) {
  // The first page has two lines, which are joined in the memo. The second page is recognised
  // later in the test.
  TfrmMain& w = Open({{"Optical recognition turns pictures", "of printed pages into text again"}, {"Second"}});
  int translations = 0;
  // The page builder is replaced with a counter, so any translation that started during the OCR
  // run would show up in translations.
  w.Translation().PageBuilder = [&](TPdfView&, TPdf&, const TPageBuildOptions&, const std::function<void()>&) {
    ++translations;
    return TPageBuildResult{};
  };
  w.Ui().Memo1->setPlainText("old text");
  w.Action("mnuOCRPage")->trigger();
  EXPECT_EQ(Status(), "1 페이지를 OCR 처리중입니다...");
  ASSERT_TRUE(w.Jobs().Busy());
  EXPECT_EQ(w.Jobs().Kind(), TJobKind::OCR);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the window stays usable while the page is recognised";

  // Nothing else starts under the recognition.
  dialogs.InputAnswers = {"1-2", "1-2"};
  w.Action("mnuOCRPage")->trigger();
  w.Action("mnuOCRDocument")->trigger();
  w.Action("mnuTranslatePage")->trigger();
  w.Action("mnuTranslateDocument")->trigger();
  w.Action("mnuOCRSelect")->trigger();
  EXPECT_TRUE(dialogs.Queries.empty());
  EXPECT_EQ(translations, 0);

  WaitIdle();
  // When a message does arrive, it is streamed into the failure text.
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.MessageTexts()[0];
  EXPECT_TRUE(Contains(Memo(), "Opticalrecognitionturnspicturesofprintedpagesintotextagain")) << Memo();
  EXPECT_EQ(w.Ui().PageControl1->currentWidget(), w.Ui().TabPDFKR);
  EXPECT_EQ(Status(), "1 페이지 OCR 작업이 완료되었습니다.");
  ASSERT_TRUE(w.Docs().PdfKR.Active());
  ASSERT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  // The built page is 595 by 842 points.
  EXPECT_DOUBLE_EQ(w.Docs().PdfKR.GetPageWidth(1), 595);
  EXPECT_DOUBLE_EQ(w.Docs().PdfKR.GetPageHeight(1), 842);
  EXPECT_TRUE(w.Docs().PdfViewKR->Active());
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 1);
  const std::vector<std::string> pages = BuiltPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "Opticalrecognitionturnspicturesofprintedpagesintotextagain")) << pages[0];

  // The words stand where the picture shows them: the first line (written
  // with a blank before it) starts 60 points from the left, on the band of
  // the picture's line, whose baseline is at 760 points.
  TSavedFile built(dir.File("built.pdf"));
  // The search includes the leading blank, so it finds the start of the first line. The left edge
  // of 'O' is checked within 3 points of 60.
  const size_t at = built.Text().find(u" Optical");
  ASSERT_NE(at, std::u16string::npos);
  EXPECT_NEAR(built.view.GetCharacterPageRectangle(static_cast<int>(at)).Left, 60, 3);
  // The middle of the letter after the blank must lie between 758 and 778 points, which is above
  // the baseline at 760.
  const TPdfRectangle letter = built.view.GetCharacterPageRectangle(static_cast<int>(at) + 1);
  EXPECT_GT((letter.Top + letter.Bottom) / 2, 758);
  EXPECT_LT((letter.Top + letter.Bottom) / 2, 778);

  // The next page OCR adds a page; the translation is free again.
  w.Docs().PdfView->SetPageNumber(2);
  w.Action("mnuOCRPage")->trigger();
  WaitIdle();
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 2);
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 2);
  EXPECT_EQ(Status(), "2 페이지 OCR 작업이 완료되었습니다.");
}

// With the layout service on, the page OCR's layout request waits with the
// window alive: its waiting text shows, Esc ends it, and no page is built.
TEST_F(OcrWindow, AHeldLayoutRequestShowsItsWaitAndEscEndsIt) {
  // The fake layout service never answers, so the request stays open until it is cancelled.
  TFakeService layout;
  layout.Reply(TFakeReply::Silent());
  TfrmMain& w = Open({{"A page whose layout never comes"}});
  // Turning the service on and pointing the engine at the fake is done after Open, so the page run
  // reads these values.
  Set("Translation", "NoServer", "0");
  Set("Tranlation", "DefaultEngine", layout.Url());
  std::string waiting;
  QTimer watch;
  watch.setInterval(5);
  // Every 5 ms the timer checks for the first request. The first time one has arrived, it records
  // the status and presses Esc once; the non-empty waiting text stops any repeat.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (layout.RequestCount() < 1 || !waiting.empty()) return;
    waiting = Status();
    QTest::keyClick(w.Ui().Memo1, Qt::Key_Escape);
  });
  watch.start();
  w.Action("mnuOCRPage")->trigger();
  WaitIdle();
  EXPECT_EQ(waiting, "레이아웃 분석 응답 대기 중, Esc: 취소");
  EXPECT_EQ(layout.Last().Path, "/pdf_layout");
  // The service sees the request abandoned within 10 seconds. Afterwards the status shows the
  // cancel, no box appears and no page is built.
  EXPECT_TRUE(QTest::qWaitFor([&] { return layout.AbandonedCount() == 1; }, 10000));
  EXPECT_EQ(Status(), OcrPageCancelledStatus);
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_FALSE(w.Docs().PdfKR.Active() && w.Docs().PdfKR.GetPageCount() > 0);
}

TEST_F(OcrWindow, APageWithoutTextOnlyTellsSo) {
  // The scan's only page has no text, so recognition finds nothing. Only the status reports this,
  // and no built document is opened.
  TfrmMain& w = Open({{""}});
  w.Ui().Memo1->setPlainText("kept");
  w.Action("mnuOCRPage")->trigger();
  WaitIdle();
  EXPECT_EQ(Status(), OcrNoTextStatus);
  EXPECT_FALSE(w.Docs().PdfKR.Active());
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(OcrWindow, ARubberBandLeftOnThePageDoesNotTurnAPageOcrIntoARegionOcr) {
  TfrmMain& w = Open({{"Bands stay where they were drawn"}});
  // A band and the selecting flag are left set before the page OCR runs.
  w.Docs().FOCRSelecting = true;
  w.Docs().FSelectedRect = QRect(QPoint(50, 50), QPoint(300, 120));
  w.Action("mnuOCRPage")->trigger();
  WaitIdle();
  // The page OCR still builds a whole page, does not open the result window, and leaves the
  // selecting flag as it was.
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_TRUE(w.Ui().ResultWindow->isHidden());
  EXPECT_TRUE(w.Docs().FOCRSelecting);
}

TEST_F(OcrWindow, ARefusedImageIsReportedAndEndsTheRun) {
  TfrmMain& w = Open({{"Refused pictures"}, {"Second page"}});
  // The engine is busy with a recognition the commands did not start.
  ASSERT_TRUE(Engine().SetImage(EncodeBmp(DrawText({{"Busy elsewhere"}}, 20, QSize(400, 100)), 96)));
  Engine().Recognize(true, false);
  ASSERT_TRUE(Engine().Busy());
  w.Action("mnuOCRPage")->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{OcrImageRefusedMessage});
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_EQ(Status(), OcrFailedStatus);

  // The document OCR then fails the same way. It adds a second message, and every piece of run
  // state is reset: seam, flag, progress panel, cursor and the new document.
  dialogs.InputAnswers = {"1-2"};
  w.Action("mnuOCRDocument")->trigger();
  EXPECT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(Status(), OcrDocumentFailedStatus);
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_FALSE(w.Ocr().DocumentOCR());
  EXPECT_TRUE(w.Ui().Progress->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(w.Docs().PdfNew.Active());

  // The other recognition's end builds nothing.
  ASSERT_TRUE(PumpUntil(w.Jobs(), [&] { return !Engine().Busy(); }));
  QApplication::processEvents();
  EXPECT_FALSE(w.Docs().PdfKR.Active());
}

// --- Document OCR ---

TEST_F(OcrWindow, DocumentOcrBuildsEveryPageAndOffersTheDocument) {
  TfrmMain& w = Open(ThreePages);
  // A page the per-page document already holds is saved with the run's.
  w.Action("mnuOCRPage")->trigger();
  WaitIdle();
  ASSERT_EQ(w.Docs().PdfKR.GetPageCount(), 1);

  std::vector<std::string> captions;
  std::vector<int> positions, shown;
  // At the start of each page's recognition, the handler records the progress caption, the
  // progress page and the shown page. It then tries four commands, which must all be held off;
  // this is why only one query and one file dialog appear.
  QObject::connect(&Engine(), &TTesseractOCR5::OnRecognizeBegin, [&] {
    captions.push_back(w.Ui().Progress->lbDocument->text().toStdString());
    positions.push_back(w.Ui().Progress->PageNumber());
    shown.push_back(w.Docs().PdfView->PageNumber());
    // Nothing else starts under the run.
    w.Action("mnuOCRPage")->trigger();
    w.Action("mnuOCRDocument")->trigger();
    w.Action("mnuTranslateDocument")->trigger();
    w.Action("mnuSavePDF")->trigger();
  });
  const std::string saved = dir.File("saved.pdf");
  // The range answer feeds the query and the file answer feeds the save dialog. Both are consumed
  // in that order.
  dialogs.InputAnswers = {"1-3"};
  dialogs.FileAnswers = {saved};
  w.Action("mnuOCRDocument")->trigger();
  ASSERT_EQ(dialogs.Queries.size(), 1u);
  EXPECT_EQ(dialogs.Queries[0].Caption, OcrRangeCaption);
  EXPECT_EQ(dialogs.Queries[0].Prompt, "OCR할 페이지 범위를 입력하세요.(1 ~ 3)");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1-3");
  EXPECT_TRUE(w.Ocr().DocumentOCR());
  EXPECT_EQ(w.Ui().Progress->Title(), OcrProgressTitle);
  EXPECT_EQ(w.Ui().Progress->PageCount(), 3);
  EXPECT_TRUE(w.Ui().Progress->isVisible());
  EXPECT_TRUE(w.Docs().PdfNew.Active()) << "emptied for the run";
  WaitIdle();

  // The first page uses its own caption and the later pages use another.
  EXPECT_EQ(captions, (std::vector<std::string>{OcrFirstPageCaption(1), OcrNextPageCaption(2),
                                                OcrNextPageCaption(3)}));
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(dialogs.Queries.size(), 1u);
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  // The suggested file name is the opened file's name with "_ocr" added before the extension.
  EXPECT_EQ(dialogs.FileDialogs[0].FileName, "scan_ocr.pdf");
  EXPECT_EQ(dialogs.FileDialogs[0].DefaultExt, ".pdf");
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>{saved});
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.MessageTexts()[0];
  EXPECT_EQ(Status(), OcrDocumentDoneStatus);
  EXPECT_FALSE(w.Ocr().DocumentOCR());
  EXPECT_TRUE(w.Ui().Progress->isHidden());
  EXPECT_FALSE(w.Docs().PdfNew.Active());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The built view ends on page 4: the earlier page plus three new ones.
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 4);

  const std::vector<std::string> pages = PageTexts(saved);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_TRUE(Contains(pages[0], "Pageonespeaksofrivers")) << pages[0];
  EXPECT_TRUE(Contains(pages[1], "Pageonespeaksofrivers")) << pages[1];
  EXPECT_TRUE(Contains(pages[2], "Pagetwospeaksofmountains")) << pages[2];
  EXPECT_TRUE(Contains(pages[3], "Pagethreespeaksofoceans")) << pages[3];
}

TEST_F(OcrWindow, CancelKeepsThePagesBuiltAndOffersNothing) {
  TfrmMain& w = Open(ThreePages);
  // The cancel is pressed during the recognition of page 2. That page is still finished and added,
  // so two pages are built and no save is offered.
  QObject::connect(&Engine(), &TTesseractOCR5::OnRecognizeProgress, [&](int, bool&) {
    if (w.Docs().PdfView->PageNumber() == 2 && w.Ui().Progress->isVisible()) w.Ui().Progress->btnCancelClick();
  });
  dialogs.InputAnswers = {"1-3"};
  dialogs.FileAnswers = {dir.File("never.pdf")};
  w.Action("mnuOCRDocument")->trigger();
  WaitIdle();
  // The page in recognition is still built.
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 2);
  EXPECT_EQ(Status(), OcrCancelledStatus);
  EXPECT_TRUE(dialogs.FileDialogs.empty());
  EXPECT_FALSE(w.Ocr().DocumentOCR());
  EXPECT_FALSE(w.Docs().PdfNew.Active());
  const std::vector<std::string> pages = BuiltPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(Contains(pages[1], "Pagetwospeaksofmountains")) << pages[1];
}

TEST_F(OcrWindow, ClosingTheWindowDuringARunEndsTheRunFirst) {
  TfrmMain& w = Open(ThreePages);
  dialogs.InputAnswers = {"1-3"};
  w.Action("mnuOCRDocument")->trigger();
  ASSERT_TRUE(w.Jobs().Busy());
  // Closing during a run does not close the window yet. It closes within 10 seconds after the run
  // ends, and the run has stopped after its first page without offering a save.
  w.close();
  EXPECT_TRUE(w.isVisible()) << "the run still uses the documents";
  WaitIdle();
  ASSERT_TRUE(PumpUntil(w.Jobs(), [&] { return !w.isVisible(); }, 10000));
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_TRUE(dialogs.FileDialogs.empty());
}

TEST_F(OcrWindow, DestroyingTheWindowDuringARecognitionWaitsForIt) {
  TfrmMain& w = Open(ThreePages);
  dialogs.InputAnswers = {"1-3"};
  w.Action("mnuOCRDocument")->trigger();
  ASSERT_TRUE(w.Jobs().Busy());
  // Destroying the window while recognition runs must wait for the engine. No save dialog may
  // appear afterwards.
  window.reset();  // no hang, nothing used after it went
  EXPECT_TRUE(dialogs.FileDialogs.empty());
}

TEST_F(OcrWindow, AKeptDocumentTranslationIsNotDiscardedUnasked) {
  TfrmMain& w = Open(ThreePages);
  TPdf& kept = w.Docs().PdfNew;
  // A translated document already held in the new-document slot makes the document OCR ask before
  // discarding it.
  kept.CreateDocument();
  kept.AddPage(1, 595, 842);
  // Answering No stops before the range query and leaves the kept page in place.
  dialogs.ConfirmAnswers = {TModalResult::No};
  w.Action("mnuOCRDocument")->trigger();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(dialogs.Messages[0].Text, OcrDiscardTranslationQuestion);
  EXPECT_TRUE(dialogs.Queries.empty());
  EXPECT_EQ(kept.GetPageCount(), 1);

  // Answering Yes clears the kept document, and the range "2" builds a single page.
  dialogs.ConfirmAnswers = {TModalResult::Yes};
  dialogs.InputAnswers = {"2"};
  w.Action("mnuOCRDocument")->trigger();
  EXPECT_EQ(dialogs.Queries.size(), 1u);
  WaitIdle();
  EXPECT_EQ(w.Docs().PdfKR.GetPageCount(), 1);
  EXPECT_FALSE(kept.Active());
}

TEST_F(OcrWindow, EveryEarlyStopEndsTheRun) {
  TfrmMain& w = Open(ThreePages);
  // The five checks confirm that a run has fully ended: seam idle, document flag off, progress
  // hidden, no override cursor and the new document closed.
  const auto ended = [&](const char* name) {
    EXPECT_FALSE(w.Jobs().Busy()) << name;
    EXPECT_FALSE(w.Ocr().DocumentOCR()) << name;
    EXPECT_TRUE(w.Ui().Progress->isHidden()) << name;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
    EXPECT_FALSE(w.Docs().PdfNew.Active()) << name;
  };

  // A first page after the last one.
  dialogs.InputAnswers = {"7"};
  w.Action("mnuOCRDocument")->trigger();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Status(), OcrDocumentFailedStatus);
  ended("page outside the document");

  // The font for the new document is missing: one warning, no save.
  std::filesystem::remove(dir.File("fonts/NanumGothic.ttf"));
  dialogs.InputAnswers = {"1-3"};
  dialogs.FileAnswers = {dir.File("never.pdf")};
  w.Action("mnuOCRDocument")->trigger();
  WaitIdle();
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[1].Kind, TMsgKind::Warning);
  EXPECT_EQ(dialogs.Messages[1].Text, OcrFontMissingMessage);
  EXPECT_EQ(dialogs.FileDialogs.size(), 0u);
  EXPECT_FALSE(w.Docs().PdfKR.Active());
  EXPECT_EQ(Status(), OcrDocumentFailedStatus);
  ended("missing font");

  // A file that cannot be written is reported and not opened.
  std::filesystem::copy_file(TestFontFile(), dir.File("fonts/NanumGothic.ttf"));
  dialogs.InputAnswers = {"3"};
  dialogs.FileAnswers = {dir.File("no/such/folder/out.pdf")};
  w.Action("mnuOCRDocument")->trigger();
  WaitIdle();
  // Messages pile up over the test, so each step checks the next index.
  ASSERT_EQ(dialogs.Messages.size(), 3u);
  EXPECT_EQ(dialogs.Messages[2].Kind, TMsgKind::Error);
  EXPECT_TRUE(Contains(dialogs.Messages[2].Text, "no/such/folder/out.pdf"));
  EXPECT_TRUE(dialogs.Opened.empty());
  ended("failed save");
}

// --- Hidden commands ---

TEST_F(OcrWindow, TheRegionCommandSendsTheBandsTextToTheResultWindow) {
  TfrmMain& w = Open({{"Only this line is chosen"}, {}});
  // With no band drawn, the region command only shows its message.
  w.Action("mnuOCRSelect")->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{OcrNoRegionMessage});

  // A band too small is ignored without a word.
  w.Docs().FOCRSelecting = true;
  // This band is 5 pixels wide, which is too small. It is ignored: no run starts and no message is
  // added.
  w.Docs().FSelectedRect = QRect(QPoint(100, 100), QPoint(105, 200));
  w.Action("mnuOCRSelect")->trigger();
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_EQ(dialogs.Messages.size(), 1u);

  // The band, drawn from its lower right corner, around the line.
  // The line's letters lie between 756 and 772 points up the page.
  const double sx = w.Docs().PdfView->width() / 595.0, sy = w.Docs().PdfView->height() / 842.0;
  w.Docs().FSelectedRect = QRect(QPoint(static_cast<int>(420 * sx), static_cast<int>((842 - 735) * sy)),
                                 QPoint(static_cast<int>(40 * sx), static_cast<int>((842 - 795) * sy)));
  w.Action("mnuOCRSelect")->trigger();
  EXPECT_EQ(Status(), OcrRegionStatus);
  WaitIdle();
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  // The band's text goes to the result window and the memo. Afterwards the band is cleared and no
  // page is built.
  EXPECT_EQ(Squeeze(w.Ui().ResultWindow->ResultText()), "Onlythislineischosen");
  EXPECT_TRUE(w.Ui().ResultWindow->isVisible());
  EXPECT_TRUE(Contains(Memo(), "Onlythislineischosen"));
  EXPECT_FALSE(w.Docs().FOCRSelecting);
  EXPECT_EQ(w.Docs().FSelectedRect.left(), 0);
  EXPECT_FALSE(w.Docs().PdfKR.Active()) << "no page is built";
  EXPECT_EQ(Status(), OcrRegionDoneStatus);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OcrWindow, TheImageCommandPutsTheTextOnTheTextTab) {
  TfrmMain& w = Start();
  const std::string picture = dir.File("picture.png");
  ASSERT_TRUE(DrawText({{"Pictures become text"}}, 24, QSize(500, 120)).save(QString::fromStdString(picture)));
  // The first answer is the picture; the second names a file that is not there, for the next
  // trigger.
  dialogs.FileAnswers = {picture, dir.File("missing.png")};
  w.Action("mnuOCRImage")->trigger();
  // Each trigger opens one file dialog. The text is recognised before the command returns, so the
  // seam is idle right after.
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.FileDialogs[0].Filter, OcrImageFilter);
  EXPECT_EQ(Memo(), "Picturesbecometext");
  EXPECT_EQ(w.Ui().PageControl1->currentWidget(), w.Ui().TabText);
  EXPECT_FALSE(w.Jobs().Busy());

  // A file that cannot be read changes nothing.
  w.Action("mnuOCRImage")->trigger();
  EXPECT_EQ(Memo(), "Picturesbecometext");
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
