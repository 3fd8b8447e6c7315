// The main window: documents, views, menus, tool bar, tabs and status bar,
// the window settings, opening and closing documents, zoom and view layout,
// and the engine and language choice. Later command groups add their
// handlers to this class.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/models/engineselection.h"
#include "core/globaltypes.h"
#include "platform/pdfdocument.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TIniFile;
class THistoryFiles;
class TOpenedFiles;
class TPdfViewer;
class TScrollBox;
class TSplitterBar;
class TfrmResult;
class TPdfView;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* AppTitle = "RAZ ar v1.6";
  static constexpr const char* DonationUrl = "https://github.com/sponsors/razar-translator";

  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // --- Page state shared by the command groups ---
  TArrayPdfRect FRects;
  std::string FPdfName;
  bool FDocumentOCR = false;
  bool Selecting = false;
  int SelectionStart = -1;
  int SelectionEnd = -1;
  int SearchStart = -1;
  int SearchEnd = -1;
  int FStartPage = 0;
  int FEndPage = 0;
  // Screen-capture buffer, as large as the monitor that shows the window.
  QImage FScreen;
  // Identifier of the global hot key; 0 while none is registered.
  int FHotkey1 = 0;
  double ShiftY = 0;
  bool FOCRSelecting = false;
  // The rubber band in source-view pixels; all four edges start at 0.
  QRect FSelectedRect{QPoint(0, 0), QPoint(0, 0)};
  std::unique_ptr<TOpenedFiles> FOpenedIni;
  // The local server started by this run (none until then) and its id.
  QProcess* FServerProcess = nullptr;
  uint32_t FServerProcessID = 0;
  std::unique_ptr<THistoryFiles> HistoryFiles;

  // --- Documents and views ---
  TPdf Pdf;     // the opened document
  TPdf PdfKR;   // translated and OCR pages, one at a time
  TPdf PdfNew;  // the document translation's result
  TPdfViewer* PdfView = nullptr;     // source view
  TPdfViewer* PdfViewKR = nullptr;   // translated view
  TPdfViewer* PdfViewSrc = nullptr;  // source pane beside the translated view

  // --- Controls ---
  QWidget* PanelToolbar = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabPDF = nullptr;
  QWidget* TabPDFKR = nullptr;
  QWidget* TabText = nullptr;
  QTreeWidget* TreeViewBookmarks = nullptr;
  TScrollBox* ScrollBox = nullptr;
  TSplitterBar* SplitterLLM = nullptr;
  QWidget* plLLM = nullptr;
  QPlainTextEdit* mmQuestion = nullptr;
  QTextEdit* mmAnswer = nullptr;
  TScrollBox* ScrollBoxKR = nullptr;
  TSplitterBar* PdfSplitter = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* StatusPanels[5] = {};

  QToolButton* SpeedButtonOpenPdf = nullptr;
  QToolButton* SpeedButtonTranslate = nullptr;
  QToolButton* SpeedButtonTranslateSelected = nullptr;
  QToolButton* SpeedButtonTranslatePDF = nullptr;
  QToolButton* SpeedButtonPrint = nullptr;
  QToolButton* SpeedButtonFirstPage = nullptr;
  QToolButton* SpeedButtonPreviousPage = nullptr;
  QToolButton* SpeedButtonPageNumber = nullptr;
  QToolButton* SpeedButtonNextPage = nullptr;
  QToolButton* SpeedButtonLastPage = nullptr;
  QToolButton* SpeedButtonZoomOut = nullptr;
  QToolButton* SpeedButtonZoomIn = nullptr;
  QComboBox* ComboBoxZoom = nullptr;
  QLineEdit* EditSearch = nullptr;
  QToolButton* SpeedButtonSearch = nullptr;
  QComboBox* cbxEngine = nullptr;
  QComboBox* cbxSourceLang = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cbxTargetLang = nullptr;

  QMenu* PopupMenu = nullptr;

  // Every menu item by its name ("mnuOpen", "mnuEngineGoogle", ...).
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;
  const std::vector<std::string>& ActionNames() const { return FActionNames; }
  QAction* EngineItem(int engine) const;

  // --- Start-up, settings, shutdown ---
  void ReadConfig();
  void WriteConfig();
  void UpdateControlStates();
  QString StatusText(int panel) const;
  void SetStatusText(int panel, const QString& text);

  // --- Opening and closing ---
  void OpenPdf(const std::string& fileName);
  void mnuOpenClick();
  void FormDropFiles(const std::vector<std::string>& fileNames);
  void OpenChosenFile(const std::string& file);
  void HistoryFilesClickHistoryItem(int index, const std::string& fileName);
  void mnuCloseFileClick();
  void RebuildRecentFilesMenu();
  void AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks);

  // --- Zoom and layout ---
  void DoZoom();
  void ComboBoxZoomChange();
  void SelectZoom(int index);  // from a menu item's tag
  void SpeedButtonZoomInClick();
  void SpeedButtonZoomOutClick();
  void mnuPopupZoom25Click(int tag);
  void CalcResultPdfSize();
  void FormResize();
  void PdfSplitterMoved();
  void SplitterLLMMoved();
  void FullScreen(bool value);
  bool IsFullScreenView() const;
  void SetBookmarkPaneVisible(bool visible);

  // --- Navigation ---
  void SpeedButtonFirstPageClick();
  void SpeedButtonPreviousPageClick();
  void SpeedButtonNextPageClick();
  void SpeedButtonLastPageClick();
  void PdfViewPageChange();
  void PdfViewPaint(QPainter& painter);
  void PdfViewKRPageChange();

  // --- Engine and languages ---
  void cbxEngineChange();
  void EngineItemClick(int engine);
  TEngineSelection Selection() const;
  TEngineInfo GetEngineInfo() const;
  TLanguagePair SelectedLanguage() const;
  std::string TargetLangCode() const;
  double LanguageScale() const;
  std::string GetFontName() const;

  // --- Small commands ---
  void mnuCloseClick();
  void mnuAboutClick();
  void mnuHelpClick();
  void mnuDonationClick();

  // Show-time steps; they run at the first showing only.
  void FormShow();

  // --- View interaction (source view and translated view) ---
  void PdfViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, bool doubleClick, int X,
                        int Y);
  void PdfViewMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
  void PdfViewMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  // Key is a Qt key code; 0 afterwards when the key was consumed.
  void PdfViewKeyDown(int& Key, Qt::KeyboardModifiers shift);
  void PdfViewKRMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
  void SelectAll();

  // --- Translation commands ---
  void mnuTranslatePageClick();
  void mnuSavePDFClick();
  void mnuTextOnlyClick();
  void mnuTranslateDocumentClick();
  void mnuTranslateSelTextClick();
  void mnuWordDictionaryClick();
  // One text with the chosen engine and languages; ErrorMessage receives
  // the engine's error text (empty on success).
  std::string TranslateText(const std::string& Text, std::string& ErrorMessage);

  // What one page build is told, and what it gives back.
  struct TPageBuildOptions {
    TTranslationEngine Engine = teDefault;
    TLanguagePair LanguagePair;
    std::string FontName;
    double LanguageScale = 1.0;
    double ShiftY = 0;
    bool NoServer = false;
  };
  struct TPageBuildResult {
    bool Ok = false;
    std::string Message;   // the reason of a failure
    TArrayPdfRect Rects;   // the page's blocks with their translations
  };
  // Builds the translated page of Source's current page and appends it to
  // Target; Pump lets the message queue run. The page creator by default;
  // tests may put another builder in.
  using TPageBuilder = std::function<TPageBuildResult(TPdfView& Source, TPdf& Target,
                                                      const TPageBuildOptions& Options,
                                                      const std::function<void()>& Pump)>;
  TPageBuilder PageBuilder;
  TPageBuildOptions PageBuildOptions() const;

  // --- Long page loops ---
  // While a translation, an OCR run or a search walk is under way, further
  // translation and OCR commands are ignored, and closing the document or
  // the window waits until the loop has stopped.
  enum class TLoopKind { None, Translation, OCR, Search };
  TLoopKind RunningLoop() const { return FLoop; }
  bool LoopRunning() const { return FLoop != TLoopKind::None; }
  // False (and nothing changes) when a loop runs already.
  bool BeginLoop(TLoopKind kind);
  void EndLoop();
  // Runs Action now, or, while a loop runs, asks the loop to stop and runs
  // it once the loop has ended.
  void RunWhenIdle(std::function<void()> action);
  // Lets the message queue run once (the page loops call it).
  static void ProcessMessages();

  // The floating result window, owned.
  TfrmResult* ResultWindow = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void BuildMenus();
  void BuildToolbar();
  void BuildTabs();
  void BuildStatusBar();
  void BuildPopupMenu();
  // Binds a menu item to a handler that runs as a guarded command.
  void Bind(const std::string& name, std::function<void()> handler);
  // Leaves the window in the state of no open document.
  void ShowClosedState();
  // Lays the views out again when the shown page's size differs from the
  // size they were laid out for.
  void RelayoutIfPageSizeChanged();
  QSizeF SourcePageSize() const;
  // Binds the translation commands and the view's mouse and key hooks.
  void BindTranslationCommands();
  void TranslatePageToPdf();
  bool CreateTranslationDocument(TPdf& pdf);
  // Saves Doc under FileName; an error box when that fails.
  bool SaveDocument(TPdf& Doc, const std::string& FileName);

  std::map<std::string, QAction*> FActions;
  std::map<std::string, QMenu*> FMenus;
  std::vector<std::string> FActionNames;
  bool FShown = false;
  bool FInZoom = false;
  // The zoom list's index that the source view is laid out with; -1 before
  // the first layout.
  int FAppliedZoom = -1;
  QSizeF FLaidOutSize;
  bool FSourceBarH = true, FSourceBarV = true;
  TLoopKind FLoop = TLoopKind::None;
  std::vector<std::function<void()>> FIdleActions;
};

extern TfrmMain* frmMain;
