/*
 * Puts Qt's print dialog behind TPrintDialogs and keeps one replaceable current implementation.
 * PrintDialogs returns the installed object or a static Qt-backed one, and SetPrintDialogs only
 * swaps the pointer.
 */
#include "ui/dialogs/printdialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include "ui/dialogs/dialogs.h"

namespace {

class TQtPrintDialogs : public TPrintDialogs {
 public:
  bool Execute(QPrinter& printer, const TPrintDialogSetup& setup, TPrintChoice& choice) override {
    QPrintDialog dlg(&printer, DialogParent());
    // All pages or a page range; no selection, no current page.
    dlg.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                   QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dlg.setMinMax(setup.MinPage, setup.MaxPage);
    dlg.setFromTo(setup.FromPage, setup.ToPage);
    dlg.setPrintRange(QAbstractPrintDialog::PageRange);
    if (dlg.exec() != QDialog::Accepted) return false;
    // Any range other than PageRange counts as all pages. From and To are still copied.
    choice.AllPages = dlg.printRange() != QAbstractPrintDialog::PageRange;
    choice.FromPage = dlg.fromPage();
    choice.ToPage = dlg.toPage();
    choice.Copies = printer.copyCount();
    choice.Collate = printer.collateCopies();
    return true;
  }
};

// A function-local static, so the pointer is null before any use, whatever the order of static
// initialisation.
TPrintDialogs*& Current() {
  static TPrintDialogs* current = nullptr;
  return current;
}

}  // namespace

TPrintDialogs& PrintDialogs() {
  static TQtPrintDialogs qt;
  return Current() ? *Current() : qt;
}

void SetPrintDialogs(TPrintDialogs* dialogs) { Current() = dialogs; }
