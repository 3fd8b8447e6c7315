// The recent-files list: up to ten full file names, most recent first, kept
// in an INI file under "History Files" with the keys "1", "2", ... and the
// index of the entry used last under "LastItemIndex".
#pragma once

#include <string>
#include <vector>

class THistoryFiles {
 public:
  static constexpr int MaxEntries = 10;

  explicit THistoryFiles(std::string iniFileName);

  // Records the file as the most recent entry (and the one used last) and
  // saves the list. IniWriteError when the file cannot be written.
  void UpdateList(const std::string& fileName);
  // Marks an entry as the one used last, without reordering.
  void MarkUsed(int index);
  // Index of the entry used last, -1 when none.
  int GetLastItemIndex() const { return FLastItemIndex; }
  // Full file name of an entry; empty when out of range.
  std::string GetItemValue(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Indexes of the entries whose file still exists: what the menu offers.
  std::vector<int> ExistingItems() const;

  const std::string& FileName() const { return FFileName; }
  // Why the file could not be read (TIniFile::ReadError); empty when it was.
  const std::string& ReadError() const { return FReadError; }

 private:
  void Load();
  void Save();

  std::string FFileName;
  std::string FReadError;
  std::vector<std::string> FItems;
  int FLastItemIndex = -1;
};
