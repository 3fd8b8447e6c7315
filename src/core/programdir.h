// The program folder: data files that live "beside the executable" resolve
// against the folder of the running binary, never the current directory.
#pragma once

#include <string>

// The running binary's own file, its links resolved (empty when the system
// does not say).
std::string ProgramFile();
// The folder of the running binary, with a trailing "/".
std::string ProgramDir();
// Tests point the program folder elsewhere; an empty text restores the binary's.
void SetProgramDir(const std::string& dir);
// A file or folder name beside the executable.
std::string ProgramPath(const std::string& name);
