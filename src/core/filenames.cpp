/*
 * Splits a "/"-separated path at its last slash into folder and file name, and takes as the
 * extension the last dot that lies inside the file name. Every name function is a substring cut at
 * those two indices; FileExists asks the file system instead.
 */
#include "core/filenames.h"

#include <filesystem>

namespace {

// Index of the first byte of the file name part.
size_t NameStart(const std::string& FileName) {
  size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Index of the extension's dot in the file name part, or npos.
size_t ExtensionDot(const std::string& FileName) {
  size_t dot = FileName.rfind('.');
  // A dot in a folder name is ignored: for "a.b/c" the dot is at 1 but the name starts at 4, so
  // there is no extension.
  return dot == std::string::npos || dot < NameStart(FileName) ? std::string::npos : dot;
}

}  // namespace

std::string DocumentBaseName(const std::string& FileName) {
  size_t start = NameStart(FileName);
  size_t dot = ExtensionDot(FileName);
  // For "dir/x.tar.gz", start is 4 and dot is 9, so this yields "x.tar".
  return FileName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string RemoveFileExt(const std::string& FileName) {
  return FileName.substr(0, ExtensionDot(FileName));
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  return RemoveFileExt(FileName) + Ext;
}

bool FileExists(const std::string& FileName) {
  std::error_code ec;
  // The error_code overload turns a missing file or a denied lookup into false instead of an
  // exception.
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, ec);
}
