// Reading a text file of unknown encoding as UTF-8 lines.
#pragma once

#include <string>
#include <vector>

// The bytes of a text file as UTF-8: a file that starts with a byte-order
// mark is read as it marks (UTF-8, UTF-16 LE or UTF-16 BE; the mark is
// dropped), a file with NUL bytes at alternate places through the whole
// text as UTF-16 without a mark (NULs at odd places little-endian, at even
// places big-endian; a stray NUL or a few make no UTF-16), a file that is
// valid UTF-8 as it is, anything else as CP949
// (the Korean Windows code page, a superset of EUC-KR). Bytes that cannot be
// decoded become U+FFFD.
std::string DecodeText(const std::string& bytes);

// The lines of a text file, decoded as DecodeText does, cut at CR LF, CR or
// LF (a final line break adds no empty line). Throws std::runtime_error when
// the file cannot be read.
std::vector<std::string> LoadTextFileLines(const std::string& fileName);
