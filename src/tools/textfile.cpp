#include "tools/textfile.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/textsplit.h"
#include "core/utf.h"
#include "platform/pdftypes.h"  // PdfCannotReadMessage

namespace {

bool StartsWith(const std::string& s, const char* prefix, size_t n) { return s.compare(0, n, prefix, n) == 0; }

bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = txt::Utf8CharLen(s, i);
    if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += n;
  }
  return true;
}

std::string FromUtf16(const std::string& bytes, size_t start, bool bigEndian) {
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  size_t i = start;
  for (; i + 1 < bytes.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  std::string out = Utf16ToUtf8(units);
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // a stray last byte
  return out;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

std::string FromCp949(const std::string& bytes) {
  iconv_t raw = iconv_open("UTF-8", "CP949");
  if (raw == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("CP949 변환을 사용할 수 없습니다.");
  std::unique_ptr<void, IconvCloser> cd(raw);
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 16);
  std::string input = bytes;  // iconv takes a non-const input pointer
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(raw, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut-off sequence: one replacement character for its
    // first byte, then go on after it.
    AppendUtf8(out, 0xFFFD);
    ++in;
    --inLeft;
    iconv(raw, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

// Whether the bytes are UTF-16 without a byte-order mark, in the given
// order. Taken only on strong evidence, as a text in another encoding may
// hold a stray NUL byte or a few: the Latin letters, digits, blanks and line
// breaks of a UTF-16 text each put a NUL into the high byte of their unit,
// so these NULs stand at alternate places through the whole text: in at
// least a quarter of the units, or (a text mostly of Hangul or Han) at
// least eight times and never more than 512 units apart, and more often
// than NULs in the low byte (a code point such as U+AC00 or U+4E00). A
// unit of two NULs (U+0000) stands in no text.
bool Utf16Evidence(const std::string& bytes, bool bigEndian) {
  if (bytes.empty() || bytes.size() % 2 != 0) return false;
  const size_t units = bytes.size() / 2;
  size_t highNuls = 0, lowNuls = 0, gap = 0, widestGap = 0;
  for (size_t u = 0; u < units; ++u) {
    const bool first = bytes[2 * u] == '\0', second = bytes[2 * u + 1] == '\0';
    if (first && second) return false;
    if (bigEndian ? first : second) {
      ++highNuls;
      widestGap = std::max(widestGap, gap);
      gap = 0;
    } else {
      ++gap;
    }
    if (bigEndian ? second : first) ++lowNuls;
  }
  widestGap = std::max(widestGap, gap);
  if (highNuls < 2 || highNuls <= lowNuls) return false;
  return highNuls * 4 >= units || (highNuls >= 8 && widestGap <= 512);
}

// 0 when the bytes are no UTF-16 text without a mark, 1 for little-endian,
// 2 for big-endian.
int Utf16WithoutMark(const std::string& bytes) {
  if (Utf16Evidence(bytes, false)) return 1;
  if (Utf16Evidence(bytes, true)) return 2;
  return 0;
}

}  // namespace

std::string DecodeText(const std::string& bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return bytes.substr(3);
  if (StartsWith(bytes, "\xFF\xFE", 2)) return FromUtf16(bytes, 2, false);
  if (StartsWith(bytes, "\xFE\xFF", 2)) return FromUtf16(bytes, 2, true);
  if (const int order = Utf16WithoutMark(bytes)) return FromUtf16(bytes, 0, order == 2);
  if (IsValidUtf8(bytes)) return bytes;
  return FromCp949(bytes);
}

std::vector<std::string> LoadTextFileLines(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error(PdfCannotReadMessage(fileName));
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error(PdfCannotReadMessage(fileName));
  return txt::SplitLines(DecodeText(ss.str()));
}
