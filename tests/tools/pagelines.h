// Reading written pages back for the tool tests.
#pragma once

#include <string>
#include <vector>

#include "platform/pdfdocument.h"

// One line of a page: its characters in order (UTF-8, no line breaks) and
// where it stands, in page points (y upwards).
struct TPageLine {
  std::string Text;
  double Left = 0;
  double Baseline = 0;  // the highest bottom of its letters: about the baseline
  double Right = 0;     // the right edge of its last character
};

// The lines of a page in text order, as the line breaks of its character
// list separate them.
std::vector<TPageLine> PageLines(TPdf& pdf, int page);
// The whole text of a page: its lines joined by "\n".
std::string PageText(TPdf& pdf, int page);
