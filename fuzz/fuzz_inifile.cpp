// The INI store over arbitrary file contents: reads, then a write-back that
// must keep every other entry and read back what was written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/inifile.h"

namespace {

// A private folder for the run, in memory where possible (every write syncs).
struct Folder {
  Folder() {
    char shm[] = "/dev/shm/razar-fuzz-XXXXXX";
    char tmp[] = "/tmp/razar-fuzz-XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    path = made;
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// Sections and keys match without regard to ASCII case: one map entry each.
std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Section names as the file writes them.
std::vector<std::string> SectionNames(const std::string& data) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < data.size() && names.size() < 8) {
    size_t nl = data.find('\n', pos);
    std::string line = TrimBlanks(data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    pos = nl == std::string::npos ? data.size() : nl + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      names.push_back(TrimBlanks(line.substr(1, line.size() - 2)));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static Folder folder;
  const std::string file = folder.path + "/Config.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  TIniFile ini(file);

  // Everything the file holds, as the reader sees it.
  struct Entry {
    std::string section, key, value;
  };
  std::map<std::pair<std::string, std::string>, Entry> before;
  const std::vector<std::string> sections = SectionNames(text);
  for (const std::string& s : sections) {
    (void)ini.SectionExists(s);
    for (const std::string& k : ini.ReadSection(s)) {
      before[{Fold(s), Fold(k)}] = Entry{s, k, ini.ReadString(s, k, "\x01missing")};
      (void)ini.ReadInteger(s, k, -1);
      (void)ini.ReadBool(s, k, false);
      (void)ini.ReadFloat(s, k, 0.5);
      (void)ini.ValueExists(s, k);
    }
  }
  (void)ini.ReadString("General", "PdfFont", "NanumGothic");
  (void)ini.ReadFloat("OCR", "Confidence", 0.5);

  // Write-back: a new key in a new section, and one existing key changed.
  const std::string value = "v" + std::to_string(size) + " " + std::to_string(text.empty() ? 0 : data[0]);
  try {
    ini.WriteString("FuzzSection", "FuzzKey", value);
    if (!before.empty()) {
      auto it = before.begin();
      std::advance(it, (text.empty() ? 0 : data[size - 1]) % before.size());
      ini.WriteString(it->second.section, it->second.key, value);
      it->second.value = value;
    }
  } catch (const IniWriteError&) {
    return 0;
  }

  TIniFile again(file);
  if (again.ReadString("FuzzSection", "FuzzKey", "\x01missing") != value) {
    std::fprintf(stderr, "new key lost\n");
    std::abort();
  }
  for (const auto& [folded, e] : before) {
    const std::string now = again.ReadString(e.section, e.key, "\x01missing");
    if (now != e.value) {
      std::fprintf(stderr, "[%s] %s changed from '%s' to '%s'\n", e.section.c_str(), e.key.c_str(),
                   e.value.c_str(), now.c_str());
      std::abort();
    }
  }
  return 0;
}
