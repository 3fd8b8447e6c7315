// TEMPORARY stand-in until the shared text routines land; deleted then.
#pragma once
#include <string>
#include "textsplit.h"
class TSentenceParser {
 public:
  explicit TSentenceParser(const std::string& Text) : FText(Text) {}
  int MaxLen = 255;
  void Parse() {
    FOut.clear();
    std::string cur;
    for (size_t i = 0; i < FText.size(); ++i) {
      cur += FText[i];
      if (FText[i] == '.' || FText[i] == '!' || FText[i] == '?') { FOut += TmpTrim(cur) + "\r\n"; cur.clear(); }
    }
    FOut += TmpTrim(cur) + "\r\n";
  }
  std::string GetAsText() const { return FOut; }
 private:
  std::string FText, FOut;
};
