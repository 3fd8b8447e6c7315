// Messages the tools share.
#pragma once

#include <string>

#include "core/errortext.h"

// A file that could not be written.
inline std::string SaveFailedMessage(const std::string& fileName) { return "파일을 저장할 수 없습니다: " + fileName; }
// The same with the reason the writer gave, when it gave one.
inline std::string SaveFailedMessage(const std::string& fileName, const std::string& reason) {
  return WithDetail(SaveFailedMessage(fileName), reason);
}
