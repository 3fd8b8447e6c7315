// TEMPORARY stand-in until the shared text routines land; deleted then.
#pragma once
#include <string>
#include <vector>
#include "textsplit.h"
inline std::string JoinText(const std::vector<std::string>& List) {
  std::string r;
  for (auto& l : List) r += "<p>" + TmpTrim(TmpReplace(l, "<", "&lt;")) + "</p>\r\n";
  return r;
}
inline std::vector<std::string> SplitPageText(const std::string& Text) {
  std::vector<std::string> out;
  size_t p = 0;
  while ((p = Text.find("<p>", p)) != std::string::npos) {
    size_t c = Text.find("</p>", p);
    std::string content = Text.substr(p + 3, c == std::string::npos ? std::string::npos : c - p - 3);
    content = TmpTrim(content);
    if (!content.empty()) out.push_back(TmpReplace(TmpReplace(content, "&lt;", "<"), "&gt;", ">"));
    if (c == std::string::npos) break;
    p = c + 4;
  }
  return out;
}
