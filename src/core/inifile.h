// A small INI-file store. Sections and keys match without regard to ASCII
// letter case. Every write reaches the disk at once and changes only the one
// key it is about:
// - writers in other processes are serialised by an advisory lock on a file
//   beside the settings file ("<name>.lock");
// - under that lock the file is read again, so keys that another program or
//   the user put into it meanwhile are kept;
// - the new text goes into a temporary file of a unique name in the same
//   folder, created exclusively (a planted file or link of that name is
//   never followed), which is synced and then renamed over the file, so a
//   crash never leaves a half-written file;
// - a settings file that is a symbolic link is written through to the
//   link's target; a file without write permission is not replaced
//   (IniWriteError); the written file is private to the user (mode 0600)
//   and keeps its owner and group where the system allows;
// - a file that exists but cannot be read is never replaced (the store
//   reads as empty, which is no reason to lose what the file holds).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class IniWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FFileName; }
  // Why the file could not be read when it was last loaded, as a message
  // for the user ("설정 파일을 읽을 수 없습니다: ..."); empty when it was read
  // or does not exist.
  const std::string& ReadError() const { return FReadError; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Each write saves the file; IniWriteError when it cannot be written. The
  // value is kept for this run's reads even then.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // The same writes for places that must not raise (destructors, shutdown):
  // false when the file could not be written, with the reason in Error
  // when given. Never throws.
  bool TryWriteString(const std::string& section, const std::string& key, const std::string& value,
                      std::string* Error = nullptr) noexcept;
  bool TryWriteInteger(const std::string& section, const std::string& key, int value,
                       std::string* Error = nullptr) noexcept;
  bool TryWriteBool(const std::string& section, const std::string& key, bool value,
                    std::string* Error = nullptr) noexcept;

  // Key names of a section in file order (empty when the section is missing).
  std::vector<std::string> ReadSection(const std::string& section) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // Removes a key (saved at once); nothing happens when it is missing.
  void DeleteKey(const std::string& section, const std::string& key);

  // Reads the file again from disk.
  void Reload();

 private:
  struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string raw;    // the line as it stood in the file (for Other lines)
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
  };
  struct Content {
    bool bom = false;
    std::vector<Line> lines;
  };

  static Content Parse(std::string data);
  static std::string Serialize(const Content& c);
  // Index of the first key line of the section, or -1.
  static int FindKey(const std::vector<Line>& lines, const std::string& section, const std::string& key);
  static void SetValue(std::vector<Line>& lines, const std::string& section, const std::string& key,
                       const std::string& value);
  static void RemoveKey(std::vector<Line>& lines, const std::string& section, const std::string& key);

  const Line* FindKeyLine(const std::string& section, const std::string& key) const;
  // One change of the lines: a key set or removed.
  using Change = std::function<void(std::vector<Line>&)>;
  // Applies the change to the file as it is on disk now, under the lock,
  // and saves it; then this store holds what was written. When the file
  // cannot be written, the change is applied to this store alone, kept to
  // be saved with the next write that succeeds, and IniWriteError raised.
  void Update(const Change& change);

  std::string FFileName;
  std::string FReadError;
  Content FContent;
  std::vector<Change> FPending;  // changes not saved yet
};

// Number parsing and formatting in the C locale, whatever the process locale.
bool ParseInt(const std::string& text, int& out);
bool ParseFloat(const std::string& text, double& out);
std::string FormatFloat(double value);
