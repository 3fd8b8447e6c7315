// Handing a file or an address to the desktop, which opens it with the
// program set for that kind of file (or the web browser), and learning
// whether it could.
#pragma once

#include <functional>
#include <string>

// True for an address ("https://...", "mailto:..."), false for a file name.
bool IsAddress(const std::string& fileOrUrl);

// Runs the desktop's opener (xdg-open) on the file or address, without
// waiting for it: it may run as long as the program it started. Failed runs
// on the GUI thread once it is known that nothing was opened: the file does
// not exist, the opener cannot be started, or it ends with a failure (no
// program is set for that kind of file). Its own words go to the standard
// error stream.
void OpenWithDesktop(const std::string& fileOrUrl, std::function<void()> failed);
