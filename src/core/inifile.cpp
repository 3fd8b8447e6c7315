#include "core/inifile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Removes bytes up to and including the space from both ends.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool ParseInt(const std::string& text, int& out) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // One optional sign: "+-5" is no number.
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  int value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, 10);
  if (ec != std::errc() || ptr != last) return false;
  out = value;
  return true;
}

bool ParseFloat(const std::string& text, double& out) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  auto attempt = [&out](const std::string& s) {
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    // "nan" and "inf" parse, but are no setting a reader can use.
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  };
  if (attempt(t)) return true;
  // A value written with a decimal comma still reads.
  if (t.find(',') != std::string::npos && t.find('.') == std::string::npos) {
    std::string c = t;
    for (char& ch : c)
      if (ch == ',') ch = '.';
    return attempt(c);
  }
  return false;
}

std::string FormatFloat(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, ec == std::errc() ? ptr : buf);
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) { Reload(); }

void TIniFile::Reload() {
  FLines.clear();
  FBom = false;
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string data = ss.str();
  if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
      static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF) {
    FBom = true;
    data.erase(0, 3);
  }
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    std::string raw = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? data.size() : nl + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.raw = raw;
    std::string t = TrimBlanks(raw);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      line.kind = Line::Section;
      line.name = TrimBlanks(t.substr(1, t.size() - 2));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      size_t eq = t.find('=');
      if (eq != std::string::npos) {
        line.kind = Line::Key;
        line.name = TrimBlanks(t.substr(0, eq));
        line.value = TrimBlanks(t.substr(eq + 1));
      }
      // A line without "=" stays as it is and is never read as a key.
    }
    FLines.push_back(std::move(line));
  }
}

int TIniFile::FindKey(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const Line& l = FLines[i];
    if (l.kind == Line::Section)
      inSection = SameText(l.name, section);
    else if (inSection && l.kind == Line::Key && SameText(l.name, key))
      return static_cast<int>(i);
  }
  return -1;
}

const TIniFile::Line* TIniFile::FindKeyLine(const std::string& section,
                                            const std::string& key) const {
  int i = FindKey(section, key);
  return i < 0 ? nullptr : &FLines[i];
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const Line* l = FindKeyLine(section, key);
  return l ? l->value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const Line* l = FindKeyLine(section, key);
  int v = def;
  if (l && ParseInt(l->value, v)) return v;
  return def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const Line* l = FindKeyLine(section, key);
  if (!l || l->value.empty()) return def;
  return l->value[0] == '1';
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  const Line* l = FindKeyLine(section, key);
  double v = def;
  if (l && ParseFloat(l->value, v)) return v;
  return def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  // Line breaks would split the entry into lines of their own.
  std::string v = value;
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  v = TrimBlanks(v);
  int i = FindKey(section, key);
  if (i >= 0) {
    FLines[i].value = v;
  } else {
    // Append to the first section of that name, after its last key line.
    int sectionAt = -1, insertAt = -1;
    for (size_t j = 0; j < FLines.size(); ++j) {
      const Line& l = FLines[j];
      if (l.kind == Line::Section) {
        if (sectionAt >= 0) break;
        if (SameText(l.name, section)) {
          sectionAt = static_cast<int>(j);
          insertAt = sectionAt + 1;
        }
      } else if (sectionAt >= 0 && l.kind == Line::Key) {
        insertAt = static_cast<int>(j) + 1;
      }
    }
    Line nl;
    nl.kind = Line::Key;
    nl.name = key;
    nl.value = v;
    if (sectionAt < 0) {
      if (!FLines.empty() && !TrimBlanks(FLines.back().raw).empty()) {
        Line blank;
        FLines.push_back(blank);
      }
      Line sl;
      sl.kind = Line::Section;
      sl.name = section;
      FLines.push_back(sl);
      FLines.push_back(nl);
    } else {
      FLines.insert(FLines.begin() + insertAt, nl);
    }
  }
  Save();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  int i = FindKey(section, key);
  if (i < 0) return;
  FLines.erase(FLines.begin() + i);
  Save();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  bool inSection = false;
  for (const Line& l : FLines) {
    if (l.kind == Line::Section)
      inSection = SameText(l.name, section);
    else if (inSection && l.kind == Line::Key) {
      bool seen = false;
      for (const std::string& k : keys)
        if (SameText(k, l.name)) seen = true;
      if (!seen) keys.push_back(l.name);
    }
  }
  return keys;
}

bool TIniFile::SectionExists(const std::string& section) const {
  for (const Line& l : FLines)
    if (l.kind == Line::Section && SameText(l.name, section)) return true;
  return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) >= 0;
}

void TIniFile::Save() const {
  std::string out;
  if (FBom) out = "\xEF\xBB\xBF";
  for (const Line& l : FLines) {
    switch (l.kind) {
      case Line::Section: out += "[" + l.name + "]"; break;
      case Line::Key: out += l.name + "=" + l.value; break;
      case Line::Other: out += l.raw; break;
    }
    out += "\n";
  }

  // Keep the mode of an existing file; a new one is private to the user.
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(FFileName.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string tmp = FFileName + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    throw IniWriteError("설정 파일을 저장할 수 없습니다: " + FFileName + " (" + std::strerror(errno) + ")");
  ::fchmod(fd, mode);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw IniWriteError("설정 파일을 저장할 수 없습니다: " + FFileName + " (" + std::strerror(err) + ")");
    }
    done += static_cast<size_t>(n);
  }
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), FFileName.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw IniWriteError("설정 파일을 저장할 수 없습니다: " + FFileName + " (" + std::strerror(err) + ")");
  }
}
