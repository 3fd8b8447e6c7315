// A page of synthetic characters for the tests of grouping and translation:
// characters with boxes and font sizes, as the PDF layer reports them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/pagetext.h"
#include "support/records.h"

class FakePage : public TPageTextSource {
 public:
  struct Char {
    char16_t c;
    TRect box;
    double size;
    bool angled = false;
  };

  // Characters left to right from (x, top), each w pixels wide and h high,
  // of the given font size. A surrogate pair shares one box as the PDF layer
  // reports it. A "\n" starts a new line at x, h + 4 lower, and stands as a
  // zero-width character without a font size.
  FakePage& Text(std::u16string_view s, int x, int top, double size = 10, int w = 6, int h = 10) {
    int cx = x, cy = top;
    for (size_t k = 0; k < s.size(); ++k) {
      const char16_t c = s[k];
      if (c == u'\n') {
        chars_.push_back({c, TRect{cx, cy, cx, cy + h}, 0, angled_});
        cx = x;
        cy += h + 4;
        continue;
      }
      if (c >= 0xDC00 && c <= 0xDFFF && k > 0 && s[k - 1] >= 0xD800 && s[k - 1] <= 0xDBFF) {
        chars_.push_back({c, chars_.back().box, size, angled_});
        continue;
      }
      chars_.push_back({c, TRect{cx, cy, cx + w, cy + h}, size, angled_});
      cx += w;
    }
    return *this;
  }

  // The CR LF that the PDF layer inserts between two text lines: zero-size
  // boxes at the end of the previous character, with a font size of 1 or less.
  FakePage& Break(double size = 1) {
    const TRect end = chars_.empty() ? TRect{} : chars_.back().box;
    const TRect at{end.Right, end.Top, end.Right, end.Top};
    chars_.push_back({13, at, size});
    chars_.push_back({10, at, size});
    return *this;
  }

  FakePage& Add(char16_t c, TRect box, double size = 10) {
    chars_.push_back({c, box, size, angled_});
    return *this;
  }

  // The characters added from now on are set at an angle (or upright
  // again); their boxes are given as for upright text.
  FakePage& AtAngle(bool on) {
    angled_ = on;
    return *this;
  }

  int GetCharacterCount() override { return static_cast<int>(chars_.size()); }
  bool CharacterAtAngle(int index) override { return At(index).angled; }
  char16_t GetCharacter(int index) override { return At(index).c; }
  TRect GetCharacterRectangle(int index) override { return At(index).box; }
  double GetFontSize(int index) override { return At(index).size; }
  // The characters whose box's top-left corner lies in the rectangle (left
  // and top edges inside, right and bottom outside).
  std::u16string TextInRectangle(int l, int t, int r, int b) override {
    std::u16string out;
    for (const Char& ch : chars_)
      if (ch.box.Left >= l && ch.box.Left < r && ch.box.Top >= t && ch.box.Top < b) out += ch.c;
    return out;
  }

 private:
  const Char& At(int index) {
    static const Char none{0, TRect{}, 0};
    if (index < 0 || index >= static_cast<int>(chars_.size())) {
      ADD_FAILURE() << "character " << index << " read on a page of " << chars_.size();
      return none;
    }
    return chars_[static_cast<size_t>(index)];
  }

  std::vector<Char> chars_;
  bool angled_ = false;
};
