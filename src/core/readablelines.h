// Text put together line by line as people and engines read it.
#pragma once

#include <string>
#include <string_view>

// One line break (CR LF) between lines and for the line breaks inside a
// line, none at either end.
class TReadableLines {
 public:
  // A line starts.
  void NewLine() { FPendingBreak = FPendingBreak || !FText.empty(); }
  // One character as it reads: a line break ends the line, NUL (a
  // character that reads as nothing) is left out.
  void Add(char16_t c) {
    if (c == u'\r' || c == u'\n')
      NewLine();
    else if (c)
      Append(std::u16string_view(&c, 1));
  }
  // Text that stands in the line as it is (a token).
  void Append(std::u16string_view s) {
    if (FPendingBreak) FText += u"\r\n";
    FPendingBreak = false;
    FText += s;
  }
  const std::u16string& Text() const { return FText; }
  bool Empty() const { return FText.empty(); }

 private:
  std::u16string FText;
  bool FPendingBreak = false;
};
