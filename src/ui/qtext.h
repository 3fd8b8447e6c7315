// The program keeps its texts as UTF-8; Qt wants QString.
#pragma once

#include <QString>

#include <string>

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString Q(const char* s) { return QString::fromUtf8(s); }
