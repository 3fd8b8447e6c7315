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
  void WritePage(const std::string& pdfName, int page) { FIni.WriteInteger("Files", pdfName, page); }
  // The page to show on opening: the stored one when it lies in 1..pageCount, else 1.
  int PageToShow(const std::string& pdfName, int pageCount) const {
    int p = ReadPage(pdfName);
    return p >= 1 && p <= pageCount ? p : 1;
  }

  TIniFile& Ini() { return FIni; }

 private:
  TIniFile FIni;
};
