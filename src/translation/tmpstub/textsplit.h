// TEMPORARY stand-in until the shared text routines land; deleted then.
#pragma once
#include <string>
inline std::string TmpTrim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (unsigned char)s[b] <= ' ') ++b;
  while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
  return s.substr(b, e - b);
}
inline std::string TmpReplace(std::string s, const std::string& f, const std::string& t) {
  size_t p = 0;
  while ((p = s.find(f, p)) != std::string::npos) { s.replace(p, f.size(), t); p += t.size(); }
  return s;
}
inline std::string TrimText(const std::string& Text) {
  std::string s = TmpTrim(TmpReplace(Text, "\r\n", " "));
  s = TmpTrim(TmpReplace(s, "\r", " "));
  return TmpTrim(TmpReplace(s, "\n", " "));
}
