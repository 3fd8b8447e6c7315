// The main window: it builds the menus, tool bar, tabs and status bar, owns
// the documents, views, job seam and command groups, binds the menu items
// to the groups' handlers, and reads and writes the window settings. The
// commands themselves live in commands/, one group per file (see
// commands/commandcontext.h for how a group plugs in).
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "jobs/jobseam.h"
#include "ui/commands/commandcontext.h"

class QAction;
class TLLMCommands;
class TToolCommands;
class TGlobalHotKey;
class TScreenOCRCommands;
class TTesseractOCR5;
class TPrintCommands;
class TQuitSignals;
class TServerCommands;
class TSettingsCommands;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* DonationUrl = "https://github.com/sponsors/razar-translator";

  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // What the command groups share.
  TDocuments& Docs() { return FDocs; }
  TControls& Ui() { return FUi; }
  TJobSeam& Jobs() { return FJobs; }
  TStatusPanels& Status() { return *FStatus; }
  // Every menu item by its name ("mnuOpen", "mnuEngineGoogle", ...).
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;

  // The command groups.
  TDocumentCommands& Documents() { return *FDocuments; }
  TViewCommands& View() { return *FView; }
  TNavigationCommands& Navigation() { return *FNavigation; }
  TViewInteraction& Interaction() { return *FInteraction; }
  TEngineCommands& Engines() { return *FEngines; }
  TTranslationCommands& Translation() { return *FTranslation; }
  TLLMCommands& LLM() { return *FLLM; }
  TToolCommands& Tools() { return *FTools; }
  TScreenOCRCommands& ScreenOCR() { return *FScreenOCR; }
  TSearchCommands& Search() { return *FSearch; }
  TPrintCommands& Printing() { return *FPrinting; }
  TServerCommands& Server() { return *FServer; }
  TSettingsCommands& Settings() { return *FSettings; }
  TOcrCommands& Ocr() { return *FOcr; }
  // The process-wide OCR engine (once the window was shown).
  TTesseractOCR5* Tesseract();

  // --- Start-up, settings, shutdown ---
  void ReadConfig();
  // At shutdown. Never raises: a settings file that cannot be written is
  // reported once.
  void WriteConfig();
  void UpdateControlStates();
  // Show-time steps; they run at the first showing only.
  void FormShow();

  // --- Small commands ---
  void mnuCloseClick();
  void mnuAboutClick();
  void mnuHelpClick();
  void mnuDonationClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HeldDuringPass(QObject* watched, QEvent* event);
  void BuildToolbar();
  void BuildTabs();
  void CreateCommandGroups();
  // Creates a group over the context and keeps it.
  template <class TGroup>
  TGroup* AddGroup();
  void FormCreate();
  void FormDestroy();
  // Says which settings files exist but could not be read: the run goes on
  // with the defaults and leaves those files as they are.
  void ReportUnreadableSettings();
  // Ended from outside: the server goes at once, every dialog open now or
  // opened from here on is answered as by Esc, and the window closes as by
  // its exit command.
  void QuitOnSignal();
  static void DismissDialog(QWidget* dialog);

  // The settings stores behind ConfigIni and ModelsIni while the window lives.
  std::unique_ptr<TIniFile> FConfigIni;
  std::unique_ptr<TIniFile> FModelsIni;
  TDocuments FDocs;
  TControls FUi;
  TJobSeam FJobs;
  std::unique_ptr<TMenus> FMenus;
  std::unique_ptr<TStatusPanels> FStatus;
  std::unique_ptr<TCommandContext> FContext;
  std::vector<std::unique_ptr<TCommandGroup>> FGroups;  // in creation order
  TDocumentCommands* FDocuments = nullptr;
  TViewCommands* FView = nullptr;
  TNavigationCommands* FNavigation = nullptr;
  TViewInteraction* FInteraction = nullptr;
  TEngineCommands* FEngines = nullptr;
  TTranslationCommands* FTranslation = nullptr;
  TLLMCommands* FLLM = nullptr;
  TToolCommands* FTools = nullptr;
  TScreenOCRCommands* FScreenOCR = nullptr;
  // Ctrl+Shift+C anywhere on the desktop.
  std::unique_ptr<TGlobalHotKey> FHotkey1;
  // SIGTERM, SIGHUP, SIGINT: the program ends as by its exit command.
  std::unique_ptr<TQuitSignals> FQuitSignals;
  TSearchCommands* FSearch = nullptr;
  TPrintCommands* FPrinting = nullptr;
  TServerCommands* FServer = nullptr;
  TSettingsCommands* FSettings = nullptr;
  TOcrCommands* FOcr = nullptr;
  bool FShown = false;
  bool FQuitting = false;
  bool FExitAsked = false;  // the exit given during a pass, to be carried out
};

extern TfrmMain* frmMain;
