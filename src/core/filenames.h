// Names of files derived from another file's name. Only the last part of a
// path (the file name) can hold the extension: a dot in a folder name does
// not count.
#pragma once

#include <string>

// The file name without folder and without its last extension; a name
// without "." is kept whole.
std::string DocumentBaseName(const std::string& FileName);
// The file name without its folder.
std::string ExtractFileName(const std::string& FileName);
// The folder of FileName with its trailing "/"; empty for a bare name.
std::string ExtractFilePath(const std::string& FileName);
// FileName with its extension (from the last "." of the file name) replaced
// by Ext (".pdf"), or with Ext added when the file name has none.
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
// FileName without its extension, folder kept.
std::string RemoveFileExt(const std::string& FileName);
// True for an existing plain file; false for "" and for folders.
bool FileExists(const std::string& FileName);
