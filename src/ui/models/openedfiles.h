// The last page shown of every document, kept in "OpenedFiles.ini" under
// "Files": the key is the full file name, the value the 1-based page.
#pragma once

#include <string>

#include "core/inifile.h"

class TOpenedFiles {
 public:
  explicit TOpenedFiles(std::string iniFileName) : FIni(std::move(iniFileName)) {}

  // The stored page; 0 when none is stored or the value is not a number.
  int ReadPage(const std::string& pdfName) const { return FIni.ReadInteger("Files", pdfName, 0); }
  // Stores the page. It is written as a document is left or the program
  // quits, where nothing may raise: false when the file could not be
  // written, with the reason in Error.
  bool TryWritePage(const std::string& pdfName, int page, std::string* Error = nullptr) noexcept {
    return FIni.TryWriteInteger("Files", pdfName, page, Error);
  }
  // The page to show on opening: the stored one when it lies in 1..pageCount, else 1.
  int PageToShow(const std::string& pdfName, int pageCount) const {
    int p = ReadPage(pdfName);
    return p >= 1 && p <= pageCount ? p : 1;
  }

  TIniFile& Ini() { return FIni; }

 private:
  TIniFile FIni;
};
