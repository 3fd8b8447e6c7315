// What every command group of the main window works with, and nothing more:
// the documents and their views with the page state they share, the
// window's controls, its menu items, the status bar, the job seam, the
// dialogs and the settings store. The window (mainfrm) builds all of these,
// owns them, and hands one context to each command group.
//
// Adding a command group (search, printing, server, OCR, ...):
//  1. Write the class in a file of its own under commands/, derived from
//     TCommandGroup, its constructor taking the context. Name its methods
//     after the handlers they are (mnuPrintClick, SpeedButtonSearchClick...).
//     State only the group needs stays in the group.
//  2. Menu items: they already stand in the menu table (ui/menus.cpp) with
//     their captions and shortcuts; a new item goes there, in menu order.
//     In Bind(), connect each item by its name with Ctx.BindItem(name,
//     handler) and each tool-bar button with Ctx.BindButton(button,
//     handler); both run the handler as a guarded command (an exception
//     ends in an error box). Shortcuts come from the table; those of hidden
//     items are answered by the menus as well.
//  3. Enabling: items that need an open document carry fDocument in the
//     table and tool-bar buttons are listed in TControls::DocumentControls;
//     Ctx.UpdateControlStates() switches both with the source view. Other
//     enabling (an item that needs a translated page...) is the group's own.
//  4. Long runs (page loops, search walk, printing, summary, OCR) take the
//     loop guard with TJobSeam::TLoop, let events run with Ctx.Jobs.Pump()
//     between steps, stop when Ctx.Jobs.Cancelled(), and show the progress
//     window Ctx.Ui.Progress, whose Cancel and close box cancel the seam.
//     Commands that would disturb a run wait: while Ctx.Jobs.Busy() they do
//     nothing, or hand themselves to Ctx.Jobs.RunWhenIdle().
//  5. In the window (mainfrm): one line in CreateCommandGroups(),
//     `FPrint = AddGroup<TPrintCommands>();`, with the member and its
//     accessor; a pointer in TCommandGroups when other groups call it. The
//     window calls Bind() of every group once, after all exist.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/globaltypes.h"
#include "platform/pdfdocument.h"
#include "translation/httpclient.h"
#include "ui/models/historyfiles.h"
#include "ui/models/openedfiles.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QWidget;
class TDialogs;
class TIniFile;
class TJobSeam;
class TMenus;
class TPdfViewer;
class TScrollBox;
class TSplitterBar;
class TStatusPanels;
class TfrmProgress;
class TfrmResult;

// The window's caption; an open document's name follows it.
inline constexpr const char* AppTitle = "RAZ ar v1.6";

// The three documents, their three views, and the state of the shown page
// that several command groups read and write.
struct TDocuments {
  TPdf Pdf;     // the opened document
  TPdf PdfKR;   // translated and OCR pages, one at a time
  TPdf PdfNew;  // the document translation's result
  TPdfViewer* PdfView = nullptr;     // source view
  TPdfViewer* PdfViewKR = nullptr;   // translated view
  TPdfViewer* PdfViewSrc = nullptr;  // source pane beside the translated view

  // Full file name of the document open in the source view.
  std::string FPdfName;
  // The blocks of the shown page after a page translation, in reading order.
  TArrayPdfRect FRects;
  // Character indexes on the shown page; -1 = none. The two ends may stand
  // in either order.
  bool Selecting = false;
  int SelectionStart = -1;
  int SelectionEnd = -1;
  int SearchStart = -1;
  int SearchEnd = -1;
  // Page height minus the page y of the source view's device origin, taken
  // when a document opens.
  double ShiftY = 0;
  // The rubber band for region OCR on a page without text, in source-view
  // pixels.
  bool FOCRSelecting = false;
  QRect FSelectedRect{QPoint(0, 0), QPoint(0, 0)};

  std::unique_ptr<TOpenedFiles> FOpenedIni;     // last page per document
  std::unique_ptr<THistoryFiles> HistoryFiles;  // recent files

  // The selected characters of the shown page, from the smaller index to
  // the larger one, both included, UTF-8; none without a selection.
  std::optional<std::string> SelectedText() const;
};

// The window's controls that commands work on.
struct TControls {
  QMainWindow* Window = nullptr;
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

  // Controls enabled only while a document is open.
  std::vector<QWidget*> DocumentControls;

  TfrmResult* ResultWindow = nullptr;  // the floating result window
  TfrmProgress* Progress = nullptr;    // the progress window of long runs
};

class TDocumentCommands;
class TViewCommands;
class TNavigationCommands;
class TViewInteraction;
class TEngineCommands;
class TTranslationCommands;
class TSearchCommands;
class TOcrCommands;

// The groups other groups call; set once every group exists.
struct TCommandGroups {
  TDocumentCommands* Documents = nullptr;
  TViewCommands* View = nullptr;
  TNavigationCommands* Navigation = nullptr;
  TViewInteraction* Interaction = nullptr;
  TEngineCommands* Engines = nullptr;
  TTranslationCommands* Translation = nullptr;
  TSearchCommands* Search = nullptr;
  TOcrCommands* Ocr = nullptr;  // also the owner of the OCR engine
};

struct TCommandContext {
  TDocuments& Docs;
  TControls& Ui;
  TMenus& Menus;
  TStatusPanels& Status;
  TJobSeam& Jobs;
  TCommandGroups Groups;

  // The dialogs in use (scripted in tests).
  TDialogs& Dialogs() const;
  // The settings store over "Config.ini"; none before start-up and after
  // shutdown.
  TIniFile* Config() const;
  // Binds a menu item, by its name in the menu table, or a button to a
  // handler that runs as a guarded command.
  void BindItem(const std::string& name, std::function<void()> handler) const;
  void BindButton(QAbstractButton* button, std::function<void()> handler) const;
  // Enables the document commands exactly when a document is open.
  void UpdateControlStates() const;
  // What a network request does while it waits: the job seam's pump, and
  // its Cancel ends the request.
  TWaitHook NetworkWait() const;
  // Says in the status bar what a request waits for (WaitingStatusText).
  void ShowWaiting(TTranslationEngine Engine, size_t Block, size_t Blocks) const;
  // Says in the status bar that the page waits for the layout service.
  void ShowLayoutWaiting() const;
};

// A command group: the handlers of one feature of the main window.
class TCommandGroup {
 public:
  explicit TCommandGroup(TCommandContext& context) : Ctx(context) {}
  virtual ~TCommandGroup() = default;
  TCommandGroup(const TCommandGroup&) = delete;
  TCommandGroup& operator=(const TCommandGroup&) = delete;

  // Connects the group's menu items, buttons and view hooks; the window
  // calls it once, after every group exists.
  virtual void Bind() = 0;

 protected:
  TCommandContext& Ctx;
};
