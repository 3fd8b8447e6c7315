// Every question the program asks the user, and every file or address it
// hands to the desktop, goes through one small interface, so that tests can
// script the answers and record what was opened.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class QWidget;

enum class TMsgKind { Information, Warning, Error, Confirmation };
enum class TModalResult { OK, Cancel, Yes, No };

struct TFileDialogOptions {
  std::string Title;
  std::string InitialDir;
  std::string Filter;        // "Description (*.ext)|*.ext|..."
  std::string DefaultExt;    // ".pdf"
  std::string FileName;      // preset name (save dialogs)
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Modal message box with an OK button (Yes and No for a confirmation).
  virtual TModalResult MessageBox(TMsgKind kind, const std::string& text,
                                  const std::string& caption = "") = 0;
  // One-line input; true on OK, with the typed text in `text`.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                          std::string& text) = 0;
  virtual bool OpenFileName(const TFileDialogOptions& options, std::string& fileName) = 0;
  virtual bool OpenFileNames(const TFileDialogOptions& options, std::vector<std::string>& fileNames) = 0;
  virtual bool SaveFileName(const TFileDialogOptions& options, std::string& fileName) = 0;
  // Opens a file or an address with the desktop's default program. When it
  // cannot be opened (no program is set for that kind of file, the file is
  // gone), a warning names it; that may come after this returns.
  void OpenDocument(const std::string& fileOrUrl);
  // Hands a file or an address to the desktop; Failed runs, now or later on
  // the GUI thread, when nothing was opened.
  virtual void DesktopOpen(const std::string& fileOrUrl, std::function<void()> failed) = 0;
};

// "파일을 열 수 없습니다: <file>" or "링크를 열 수 없습니다: <address>".
std::string OpenFailedMessage(const std::string& fileOrUrl);

// The dialogs in use: the Qt ones unless a test installed its own.
TDialogs& Dialogs();
// Installs `dialogs` (not owned); nullptr returns to the Qt dialogs.
void SetDialogs(TDialogs* dialogs);
// The window the Qt dialogs are shown over.
void SetDialogParent(QWidget* parent);
QWidget* DialogParent();

// Runs a command; whatever it throws ends the command and is shown in an
// error box, so that no exception crosses the event loop.
void RunCommand(const std::function<void()>& command);
// The message of an exception in flight, for the error box.
std::string ExceptionMessage(std::exception_ptr e);

// Runs a settings write made while windows are destroyed (a window's
// geometry, the window layout). Whatever it throws is caught: an unwritable
// settings file must not end the program as it quits. The first failure of
// the run is shown in an error box, later ones are not, so one quit shows
// one message.
void RunShutdownWrite(const std::function<void()>& write) noexcept;
// The same report for a write that failed without raising (the stores'
// TryWrite...): the first failure of the run is shown, in an error box, or
// on the standard error stream once no window can be shown any more.
void ReportShutdownWriteFailure(const std::string& message) noexcept;
// While On, those failures go to the standard error stream and never to a
// window: the program ends on a signal (a logout, a kill), and a box would
// keep it alive until someone answered it.
void ReportShutdownWritesOnStandardError(bool on);
// Shows the next failure again (a test that quits more than once).
void ResetShutdownWriteReport();
