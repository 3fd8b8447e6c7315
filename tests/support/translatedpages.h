// What the page tests and page-bench share about translated pages: a
// stand-in translation that behaves like the real services, and the count
// of overlapping text lines, which a translated page must not have more of
// than its source.
#pragma once

#include <algorithm>
#include <string>

#include <QChar>

#include "core/globaltypes.h"
#include "core/grapheme.h"

// A stand-in translation about a third wider than its source: each word
// becomes Hangul syllables, seven for every ten bytes. A word is two
// letters or more of any script, with hyphens or apostrophes inside and
// punctuation around it ("Räume", "„geschlossene", "l'Hôpital"). Like the
// real services it leaves alone what is not a word: numbers, signs,
// one-letter names such as x or t, Greek letters and other letters of
// formulas (ℝ, 𝑥), tokens such as f(x), γ1, S¹ or Z/dZ; a text without
// words comes back unchanged. HTML tags ("<p>", "</p>") stay as they are,
// and the words between them are translated.
inline std::string PseudoTranslation(const std::string& text) {
  auto isLetter = [](char32_t c) {
    const bool formula = (c >= 0x0370 && c <= 0x03FF) || (c >= 0x2100 && c <= 0x214F) || c >= 0x1D400;
    return QChar::isLetter(c) && !formula;
  };
  auto translated = [&](const std::string& token) {
    const std::u32string t = txt::Utf8ToUtf32(token);
    size_t first = 0, last = t.size();
    while (first < last && !QChar::isLetterOrNumber(t[first])) ++first;
    while (last > first && !QChar::isLetterOrNumber(t[last - 1])) --last;
    int letters = 0;
    for (size_t k = first; k < last; ++k) {
      if (isLetter(t[k]))
        ++letters;
      else if (t[k] != U'-' && t[k] != U'\'' && t[k] != U'\u2019')
        return false;
    }
    return letters >= 2;
  };
  std::string out, word;
  bool changed = false;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    if (!translated(word)) {
      out += word;
    } else {
      changed = true;
      const size_t n = (word.size() * 7 + 9) / 10;
      for (size_t k = 0; k < n; ++k) {
        const unsigned cp = 0xAC00 + (static_cast<unsigned char>(word[k % word.size()]) * 97 + k * 13) % 2000;
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    word.clear();
  };
  bool inTag = false;
  for (char ch : text) {
    if (inTag) {
      out += ch;
      inTag = ch != '>';
    } else if (ch == '<') {
      flush();
      out += ch;
      inTag = true;
    } else if (ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t') {
      flush();
    } else {
      word += ch;
    }
  }
  flush();
  return changed ? out : text;
}

// Pairs of non-empty lines (from GroupingToLine) whose boxes share more
// than a pixel across and more than a quarter of the lower line's height:
// lines that merely touch where one's descenders meet the other's
// ascenders do not count.
inline int OverlappingLinePairs(const TArrayPdfRect& lines) {
  int n = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const TTextRect& a = lines[i];
      const TTextRect& b = lines[j];
      if (a.Text.empty() || b.Text.empty()) continue;
      const double w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
      const double h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
      if (w > 1 && h > 0.25 * std::min(a.Bottom - a.Top, b.Bottom - b.Top)) ++n;
    }
  return n;
}
