// The print dialog behind a small interface, like TDialogs, so that tests
// can script the user's choice of pages, copies and collation.
#pragma once

class QPrinter;

struct TPrintDialogSetup {
  int MinPage = 1;
  int MaxPage = 1;
  int FromPage = 1;  // preselected range (page numbers)
  int ToPage = 1;
};

struct TPrintChoice {
  bool AllPages = false;  // "all pages" instead of the page range
  int FromPage = 1;
  int ToPage = 1;
  int Copies = 1;
  bool Collate = false;
};

class TPrintDialogs {
 public:
  virtual ~TPrintDialogs() = default;
  // Shows the print dialog for Printer (which the user may set up there)
  // with the page range preselected; true when confirmed, with the choice.
  virtual bool Execute(QPrinter& printer, const TPrintDialogSetup& setup, TPrintChoice& choice) = 0;
};

// The print dialog in use: Qt's unless a test installed its own.
TPrintDialogs& PrintDialogs();
// Installs `dialogs` (not owned); nullptr returns to Qt's.
void SetPrintDialogs(TPrintDialogs* dialogs);
