#include "ui/commands/documents.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "core/filenames.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "ui/commands/navigation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/menus.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"

namespace {


std::string BareName(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

std::string LowerExt(const std::string& fileName) {
  std::string e = std::filesystem::path(fileName).extension().string();
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return e;
}

}  // namespace

void TDocumentCommands::Bind() {
  Ctx.BindItem("mnuOpen", [this] { mnuOpenClick(); });
  Ctx.BindItem("mnuCloseFile", [this] { mnuCloseFileClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonOpenPdf, [this] { mnuOpenClick(); });
}

void TDocumentCommands::ShowClosedState() {
  TDocuments& d = Ctx.Docs;
  d.PdfView->SetActive(false);
  d.PdfViewSrc->SetActive(false);
  // The source pane stays as the side-by-side tick has it: only inactive.
  d.PdfView->hide();
  d.PdfView->Invalidate();
  Ctx.UpdateControlStates();
  Ctx.Ui.TreeViewBookmarks->clear();
  Ctx.Ui.Window->setWindowTitle(Q(AppTitle));
  for (int i = 0; i < 4; ++i) Ctx.Status.SetText(i, QString());
  Ctx.Ui.SpeedButtonPageNumber->setText(Q("0 of 0"));
  Ctx.Groups.View->ForgetLayout();
}

void TDocumentCommands::OpenPdf(const std::string& fileName) {
  // A running page loop still uses the open document: open once it stopped.
  if (Ctx.Jobs.Busy()) {
    Ctx.Jobs.RunWhenIdle([this, fileName] { OpenPdf(fileName); });
    return;
  }
  TDocuments& d = Ctx.Docs;
  // The file is read and tried first: a file that cannot be opened, or a
  // password prompt that is cancelled, leaves the document now shown as it
  // is, with its caption, tree and page.
  QByteArray bytes;
  std::string password;
  try {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw EPdfError(PdfCannotReadMessage(fileName), TPdfFault::Unreadable);
    bytes = file.readAll();
    file.close();
    TPdf trial;
    try {
      trial.LoadDocument(bytes);
    } catch (const EPdfError& e) {
      if (e.Fault() != TPdfFault::Password) throw;
      if (!Ctx.Dialogs().InputQuery("Enter Password", "Password: ", password)) {
        Ctx.Dialogs().MessageBox(TMsgKind::Error, "암호를 입력하지 않았습니다.");
        return;
      }
      trial.SetPassword(password);
      try {
        trial.LoadDocument(bytes);
      } catch (...) {
        Ctx.Dialogs().MessageBox(TMsgKind::Error, "암호로 인해 파일을 열 수 없습니다.");
        return;
      }
    }
  } catch (const std::exception& e) {
    Ctx.Dialogs().MessageBox(TMsgKind::Error, e.what());
    return;
  }

  // Remember where the document now shown was left. A store that cannot be
  // written is reported, and the opening goes on.
  std::string storeError;
  if (d.PdfView->Active() && !d.FPdfName.empty() &&
      !d.FOpenedIni->TryWritePage(d.FPdfName, d.PdfView->PageNumber(), &storeError))
    Ctx.Dialogs().MessageBox(TMsgKind::Error, storeError);

  // Close the old document; views let go of its pages.
  d.PdfView->SetActive(false);
  d.PdfViewSrc->SetActive(false);
  if (d.PdfViewKR->Active() && d.PdfViewKR->PageNumber() > 1) d.PdfViewKR->SetPageNumber(1);
  d.Pdf.SetActive(false);
  d.Pdf.SetFileName(fileName);
  d.Pdf.SetPassword(password);
  try {
    d.Pdf.LoadDocument(bytes);
    bytes.clear();
    d.PdfView->SetActive(true);
    if (Ctx.Menus.Action("mnuBothSrcTgt")->isChecked()) d.PdfViewSrc->SetActive(true);
  } catch (const std::exception& e) {
    // The old document is gone already: nothing is shown.
    ShowClosedState();
    d.Pdf.SetActive(false);
    Ctx.Dialogs().MessageBox(TMsgKind::Error, e.what());
    return;
  }

  // Bookmarks.
  d.PdfView->show();
  QTreeWidget* tree = Ctx.Ui.TreeViewBookmarks;
  tree->clear();
  Ctx.Groups.Navigation->AddBookmarks(nullptr, d.Pdf.GetBookmarks());
  if (tree->topLevelItemCount() > 0) {
    tree->expandAll();
    if (Ctx.Menus.Action("mnuBookmark")->isChecked()) Ctx.Groups.View->SetBookmarkPaneVisible(true);
  } else {
    tree->hide();
  }

  // Layout and commands.
  Ctx.Groups.View->ForgetLayout();
  Ctx.Groups.View->DoZoom();
  Ctx.UpdateControlStates();

  // Names.
  d.FPdfName = fileName;
  Ctx.Ui.Window->setWindowTitle(Q(std::string(AppTitle) + " - " + BareName(fileName)));
  Ctx.Status.SetText(0, Q(BareName(fileName)));

  // The translated pages belonged to the old document, and so did a kept
  // document translation: saved now, it would go out under the new
  // document's name.
  d.PdfViewKR->SetActive(false);
  d.PdfKR.SetActive(false);
  d.PdfNew.SetActive(false);
  // So did what the runs on it left: the last run's status, the assistant's
  // answer and question, the text tab.
  Ctx.Status.SetText(4, QString());
  Ctx.Ui.mmAnswer->clear();
  Ctx.Ui.mmQuestion->clear();
  Ctx.Ui.plLLM->hide();
  Ctx.Ui.SplitterLLM->hide();
  Ctx.Ui.Memo1->clear();

  // Vertical offset of the view's origin on the page.
  TPdfRectangle origin = d.PdfView->View().DeviceToPage(TRect{0, 0, 0, 0});
  d.ShiftY = d.PdfView->GetPageHeight() - origin.Top;

  // The page the document was left at. A damaged file may fail to load it:
  // a warning names the page, and the document stays where it opened.
  int page = d.FOpenedIni->PageToShow(fileName, d.PdfView->GetPageCount());
  try {
    if (page != d.PdfView->PageNumber()) d.PdfView->SetPageNumber(page);
  } catch (const EPdfError& e) {
    if (e.Fault() != TPdfFault::PageUnreadable) throw;
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, e.what());
  }
  // The keys (arrows, Page Down...) go to the page without a click first.
  d.PdfView->setFocus(Qt::OtherFocusReason);

  // The most recent file; one opening shows one store failure.
  const bool reported = !storeError.empty();
  if (!TryWrite(*Ctx.Config(), cfg::RecentFile, fileName, &storeError) && !reported)
    Ctx.Dialogs().MessageBox(TMsgKind::Error, storeError);
}

void TDocumentCommands::mnuOpenClick() {
  TFileDialogOptions o;
  o.Title = "PDF 파일 열기";
  o.InitialDir = Read(*Ctx.Config(), cfg::LastPath, ProgramDir());
  o.Filter = "PDF file (*.pdf)|*.pdf";
  o.DefaultExt = ".pdf";
  std::string file;
  if (!Ctx.Dialogs().OpenFileName(o, file)) return;
  if (LowerExt(file) != ".pdf") {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "PDF 파일이 아닙니다.");
    return;
  }
  OpenChosenFile(file);
}

// Shown on the first tab, put at the top of the recent files, and its
// folder remembered.
void TDocumentCommands::OpenChosenFile(const std::string& file) {
  OpenPdf(file);
  Ctx.Ui.PageControl1->setCurrentIndex(0);
  Ctx.Docs.HistoryFiles->UpdateList(file);
  RebuildRecentFilesMenu();
  Write(*Ctx.Config(), cfg::LastPath, std::filesystem::path(file).parent_path().string() + "/");
}

void TDocumentCommands::FormDropFiles(const std::vector<std::string>& fileNames) {
  if (fileNames.empty()) return;
  const std::string& file = fileNames.front();
  if (LowerExt(file) != ".pdf") {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "PDF 파일만 드래그앤드롭을 지원합니다.");
    return;
  }
  OpenChosenFile(file);
}

void TDocumentCommands::HistoryFilesClickHistoryItem(int index, const std::string& fileName) {
  if (!FileExists(fileName)) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "파일이 존재하지 않습니다.");
    return;
  }
  OpenPdf(fileName);
  Ctx.Docs.HistoryFiles->MarkUsed(index);
}

void TDocumentCommands::RebuildRecentFilesMenu() {
  QMenu* m = Ctx.Menus.Menu("mnuRecentFiles");
  m->clear();
  for (int i : Ctx.Docs.HistoryFiles->ExistingItems()) {
    std::string file = Ctx.Docs.HistoryFiles->GetItemValue(i);
    QAction* a = m->addAction(Q(BareName(file)));
    a->setToolTip(Q(file));
    QObject::connect(a, &QAction::triggered, a,
                     [this, i, file] { RunCommand([this, i, file] { HistoryFilesClickHistoryItem(i, file); }); });
  }
}

void TDocumentCommands::mnuCloseFileClick() {
  if (Ctx.Jobs.Busy()) {
    Ctx.Jobs.RunWhenIdle([this] { mnuCloseFileClick(); });
    return;
  }
  Ctx.Docs.Pdf.SetActive(false);
  // A kept document translation belonged to the closed document.
  Ctx.Docs.PdfNew.SetActive(false);
  ShowClosedState();
}
