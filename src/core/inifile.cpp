#include "core/inifile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "core/filenames.h"
#include "core/filereplace.h"
#include "core/textsplit.h"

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

using txt::Trim;

// A failed step of a write; the store turns it into IniWriteError naming
// its file.
struct WriteFailure {
  std::string reason;
};

[[noreturn]] void Fail(const std::string& reason) { throw WriteFailure{reason}; }
[[noreturn]] void FailErrno(int err) { Fail(std::strerror(err)); }

// Closes a descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false with errno set when closing reported an error.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The file a name stands for: symbolic links of the last component are
// followed (a link to a file not made yet gives that file's name).
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) FailErrno(errno);
    link.resize(static_cast<size_t>(n));
    path = !link.empty() && link[0] == '/' ? link : ExtractFilePath(path) + link;
  }
  FailErrno(ELOOP);
}

// The whole file; false when it does not exist. Any other failure to read it
// is a failed write: a file that cannot be read must not be replaced by what
// this store happens to hold.
bool ReadWhole(const std::string& path, std::string& data) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    FailErrno(errno);
  }
  data.clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
    }
    if (n == 0) return true;
    data.append(buf, static_cast<size_t>(n));
  }
}

// The exclusive lock of the writers of one file, held for one write. A
// writer that holds it for long (another program hanging mid-write) makes
// the write fail after half a minute instead of waiting for ever; writers
// that only take turns (each write is synced to disk, which can be slow on
// a busy disk) wait for one another.
class WriteLock {
 public:
  explicit WriteLock(const std::string& target) : fd_(::open((target + ".lock").c_str(),
                                                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_.get() < 0) FailErrno(errno);
    // Made by the superuser beside another user's file, it is that user's,
    // who could not take the lock otherwise.
    KeepOwnerOf(fd_.get(), target);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) FailErrno(errno);
      if (std::chrono::steady_clock::now() >= giveUp) Fail("다른 프로그램이 설정 파일을 쓰고 있습니다");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Closing the descriptor releases the lock.

 private:
  Fd fd_;
};

// Refuses a file that the user made read-only, that this user may not read
// or write (another user's), or that is no plain file.
void CheckWritable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    FailErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) Fail("일반 파일이 아닙니다");
  // The mode bits as well: the superuser may write anything.
  if ((st.st_mode & 0222) == 0) Fail("읽기 전용 파일입니다");
  for (const auto& [right, reason] : {std::pair{R_OK, "읽을 권한이 없습니다"}, std::pair{W_OK, "쓸 권한이 없습니다"}}) {
    if (::faccessat(AT_FDCWD, target.c_str(), right, AT_EACCESS) == 0) continue;
    if (errno == EACCES) Fail(reason);
    FailErrno(errno);
  }
}

// Writes Data over Target through a temporary beside it; the settings file
// is private to the user.
void ReplaceFile(const std::string& target, const std::string& data) {
  std::string reason;
  if (!ReplaceFileContents(target, data, &reason, 0600)) Fail(reason);
}

}  // namespace

bool ParseInt(const std::string& text, int& out) {
  std::string t = Trim(text);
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
  std::string t = Trim(text);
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
  std::string data;
  FReadError.clear();
  try {
    if (!ReadWhole(FFileName, data)) data.clear();
  } catch (const WriteFailure& f) {
    // An unreadable file reads as an empty one; no write replaces it (a
    // write reads the file again first, and fails the same way).
    data.clear();
    FReadError = "설정 파일을 읽을 수 없습니다: " + FFileName + " (" + f.reason + ")";
  }
  FContent = Parse(std::move(data));
}

TIniFile::Content TIniFile::Parse(std::string data) {
  Content c;
  if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
      static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF) {
    c.bom = true;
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
    std::string t = Trim(raw);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      line.kind = Line::Section;
      line.name = Trim(t.substr(1, t.size() - 2));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      size_t eq = t.find('=');
      if (eq != std::string::npos) {
        line.kind = Line::Key;
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
      }
      // A line without "=" stays as it is and is never read as a key.
    }
    c.lines.push_back(std::move(line));
  }
  return c;
}

std::string TIniFile::Serialize(const Content& c) {
  std::string out;
  if (c.bom) out = "\xEF\xBB\xBF";
  for (const Line& l : c.lines) {
    switch (l.kind) {
      case Line::Section: out += "[" + l.name + "]"; break;
      case Line::Key: out += l.name + "=" + l.value; break;
      case Line::Other: out += l.raw; break;
    }
    out += "\n";
  }
  return out;
}

int TIniFile::FindKey(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.kind == Line::Section)
      inSection = SameText(l.name, section);
    else if (inSection && l.kind == Line::Key && SameText(l.name, key))
      return static_cast<int>(i);
  }
  return -1;
}

const TIniFile::Line* TIniFile::FindKeyLine(const std::string& section, const std::string& key) const {
  int i = FindKey(FContent.lines, section, key);
  return i < 0 ? nullptr : &FContent.lines[static_cast<size_t>(i)];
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

void TIniFile::SetValue(std::vector<Line>& lines, const std::string& section, const std::string& key,
                        const std::string& value) {
  int i = FindKey(lines, section, key);
  if (i >= 0) {
    lines[static_cast<size_t>(i)].value = value;
    return;
  }
  // Append to the first section of that name, after its last key line.
  int sectionAt = -1, insertAt = -1;
  for (size_t j = 0; j < lines.size(); ++j) {
    const Line& l = lines[j];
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
  nl.value = value;
  if (sectionAt < 0) {
    // A blank line between the last section and the new one.
    if (!lines.empty() && (lines.back().kind != Line::Other || !Trim(lines.back().raw).empty()))
      lines.push_back(Line());
    Line sl;
    sl.kind = Line::Section;
    sl.name = section;
    lines.push_back(sl);
    lines.push_back(nl);
  } else {
    lines.insert(lines.begin() + insertAt, nl);
  }
}

void TIniFile::RemoveKey(std::vector<Line>& lines, const std::string& section, const std::string& key) {
  int i = FindKey(lines, section, key);
  if (i >= 0) lines.erase(lines.begin() + i);
}

void TIniFile::Update(const Change& change) {
  try {
    const std::string target = ResolveLinks(FFileName);
    CheckWritable(target);
    WriteLock lock(target);
    Content fresh;
    std::string data;
    // A file removed meanwhile is written again with what this run knows.
    fresh = ReadWhole(target, data) ? Parse(std::move(data)) : FContent;
    for (const Change& earlier : FPending) earlier(fresh.lines);
    change(fresh.lines);
    ReplaceFile(target, Serialize(fresh));
    FContent = std::move(fresh);
    FPending.clear();
  } catch (const WriteFailure& f) {
    change(FContent.lines);
    FPending.push_back(change);
    throw IniWriteError("설정 파일을 저장할 수 없습니다: " + FFileName + " (" + f.reason + ")");
  }
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // Line breaks would split the entry into lines of their own.
  std::string v = value;
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  v = Trim(v);
  // The change holds its own copies: a failed one is kept for later.
  Update([section, key, v](std::vector<Line>& lines) { SetValue(lines, section, key, v); });
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

namespace {

template <class F>
bool NeverThrows(std::string* Error, const F& write) noexcept {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    try {
      if (Error) *Error = e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return false;
}

}  // namespace

bool TIniFile::TryWriteString(const std::string& section, const std::string& key, const std::string& value,
                              std::string* Error) noexcept {
  return NeverThrows(Error, [&] { WriteString(section, key, value); });
}

bool TIniFile::TryWriteInteger(const std::string& section, const std::string& key, int value,
                               std::string* Error) noexcept {
  return NeverThrows(Error, [&] { WriteInteger(section, key, value); });
}

bool TIniFile::TryWriteBool(const std::string& section, const std::string& key, bool value,
                            std::string* Error) noexcept {
  return NeverThrows(Error, [&] { WriteBool(section, key, value); });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (FindKey(FContent.lines, section, key) < 0) return;
  Update([section, key](std::vector<Line>& lines) { RemoveKey(lines, section, key); });
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  bool inSection = false;
  for (const Line& l : FContent.lines) {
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
  for (const Line& l : FContent.lines)
    if (l.kind == Line::Section && SameText(l.name, section)) return true;
  return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(FContent.lines, section, key) >= 0;
}
