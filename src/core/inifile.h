// A small INI-file store. Sections and keys match without regard to ASCII
// letter case; every write reaches the disk at once, through a temporary file
// that replaces the old one, so a crash never leaves a half-written file.
#pragma once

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

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Each write saves the file; IniWriteError when it cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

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

  // Index of the first key line of the section, or -1.
  int FindKey(const std::string& section, const std::string& key) const;
  const Line* FindKeyLine(const std::string& section, const std::string& key) const;
  void Save() const;

  std::string FFileName;
  bool FBom = false;
  std::vector<Line> FLines;
};

// Number parsing and formatting in the C locale, whatever the process locale.
bool ParseInt(const std::string& text, int& out);
bool ParseFloat(const std::string& text, double& out);
std::string FormatFloat(double value);
