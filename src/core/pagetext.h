// Character access to the page shown in a view: what grouping, translation
// and selection read of a page. The PDF view implements it; tests feed
// synthetic characters.
#pragma once

#include <string>

// An integer rectangle in device pixels (y downwards).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// The characters First to End - 1 of a page's text, by index.
struct TCharSpan {
  int First = 0;
  int End = 0;
};

class TPageTextSource {
 public:
  virtual ~TPageTextSource() = default;
  // Characters of the current page, generated line breaks included.
  virtual int GetCharacterCount() = 0;
  // The character as a UTF-16 code unit.
  virtual char16_t GetCharacter(int index) = 0;
  // The character's box in device pixels of the view, rounded.
  virtual TRect GetCharacterRectangle(int index) = 0;
  virtual double GetFontSize(int index) = 0;
  // Whether the character is set along a baseline at an angle (a diagonal
  // stamp across the page) rather than upright.
  virtual bool CharacterAtAngle(int /*index*/) { return false; }
  // The page text inside a device rectangle, lines separated by line breaks.
  virtual std::u16string TextInRectangle(int left, int top, int right, int bottom) = 0;
};
