/*
 * Holds the recent-files list in memory and mirrors it to the INI file. The constructor loads the
 * list, and each change through UpdateList or a successful MarkUsed writes the whole list back.
 * FLastItemIndex stays either -1 or a valid index into FItems.
 */
#include "ui/models/historyfiles.h"

#include <algorithm>
#include <filesystem>

#include "core/inifile.h"

namespace {
constexpr const char* kSection = "History Files";
}

THistoryFiles::THistoryFiles(std::string iniFileName) : FFileName(std::move(iniFileName)) { Load(); }

void THistoryFiles::Load() {
  TIniFile ini(FFileName);
  FReadError = ini.ReadError();
  FItems.clear();
  for (int i = 1; i <= MaxEntries; ++i) {
    std::string v = ini.ReadString(kSection, std::to_string(i), "");
    // Reading stops at the first missing or empty key, so entries after a gap are not loaded.
    if (v.empty()) break;
    FItems.push_back(v);
  }
  FLastItemIndex = ini.ReadInteger(kSection, "LastItemIndex", -1);
  // A stored index outside the loaded list resets to -1, for example 5 when only three entries
  // were read.
  if (FLastItemIndex < 0 || FLastItemIndex >= Count()) FLastItemIndex = -1;
}

void THistoryFiles::Save() {
  TIniFile ini(FFileName);
  for (int i = 1; i <= MaxEntries; ++i) {
    // Keys beyond the current count are deleted so a shorter list leaves no stale entries behind.
    if (i <= Count())
      ini.WriteString(kSection, std::to_string(i), FItems[static_cast<size_t>(i - 1)]);
    else
      ini.DeleteKey(kSection, std::to_string(i));
  }
  ini.WriteInteger(kSection, "LastItemIndex", FLastItemIndex);
}

void THistoryFiles::UpdateList(const std::string& fileName) {
  if (fileName.empty()) return;
  // Removing any existing copy first keeps the names unique before the file moves to the front.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), fileName), FItems.end());
  FItems.insert(FItems.begin(), fileName);
  if (Count() > MaxEntries) FItems.resize(MaxEntries);
  FLastItemIndex = 0;
  Save();
}

void THistoryFiles::MarkUsed(int index) {
  // An unchanged index returns early, so the file is not rewritten.
  if (index < 0 || index >= Count() || index == FLastItemIndex) return;
  FLastItemIndex = index;
  Save();
}

std::string THistoryFiles::GetItemValue(int index) const {
  if (index < 0 || index >= Count()) return {};
  return FItems[static_cast<size_t>(index)];
}

std::vector<int> THistoryFiles::ExistingItems() const {
  std::vector<int> out;
  for (int i = 0; i < Count(); ++i) {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable path counts as absent instead of
    // throwing.
    if (std::filesystem::is_regular_file(FItems[static_cast<size_t>(i)], ec)) out.push_back(i);
  }
  return out;
}
