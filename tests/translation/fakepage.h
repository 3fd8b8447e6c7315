// A synthetic page for the translator tests: characters with boxes and
// font sizes, laid out line by line.
#pragma once

#include <string>
#include <vector>

#include "core/pagetext.h"
#include "core/yolotypes.h"

class FakePage : public TPageTextSource {
 public:
  struct Ch {
    char16_t c;
    TRect r;
    double fs;
  };
  std::vector<Ch> chars;

  // Characters of width w from (x, y); "\n" starts a new line at x, h + 4 lower.
  void Text(const std::u16string& text, int x, int y, int w = 10, int h = 12, double fs = 12) {
    int cx = x, cy = y;
    for (char16_t c : text) {
      if (c == u'\n') {
        chars.push_back({c, {cx, cy, cx, cy + h}, 0});
        cx = x;
        cy += h + 4;
        continue;
      }
      chars.push_back({c, {cx, cy, cx + w, cy + h}, fs});
      cx += w;
    }
  }
  void Add(char16_t c, TRect r, double fs = 12) { chars.push_back({c, r, fs}); }

  int GetCharacterCount() override { return static_cast<int>(chars.size()); }
  char16_t GetCharacter(int i) override { return chars.at(i).c; }
  TRect GetCharacterRectangle(int i) override { return chars.at(i).r; }
  double GetFontSize(int i) override { return chars.at(i).fs; }
  std::u16string TextInRectangle(int l, int t, int r, int b) override {
    std::u16string out;
    for (const Ch& ch : chars)
      if (ch.r.Left >= l && ch.r.Left < r && ch.r.Top >= t && ch.r.Top < b) out += ch.c;
    return out;
  }
};

inline TYOLODetection Det(const std::string& cls, double x1, double y1, double x2, double y2,
                          const std::string& text = "text") {
  TYOLODetection d;
  d.ClassName = cls;
  d.X1 = x1;
  d.Y1 = y1;
  d.X2 = x2;
  d.Y2 = y2;
  d.CenterX = (x1 + x2) / 2;
  d.CenterY = (y1 + y2) / 2;
  d.Width = x2 - x1;
  d.Height = y2 - y1;
  d.Text = text;
  return d;
}
