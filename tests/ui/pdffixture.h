// Small PDF files for the window tests: Letter-like pages with a line of
// text, an optional outline and an optional user password.
#pragma once

#include <string>
#include <vector>

struct FixturePage {
  double Width = 612;
  double Height = 792;
  int Rotate = 0;
  std::string Text;  // ASCII, drawn near the top
};

// Writes a PDF with the pages, an outline of `outline` entries (one per
// page, the first with one child) and, when password is not empty, AES
// encryption with that user password.
void WriteFixturePdf(const std::string& fileName, const std::vector<FixturePage>& pages,
                     int outline = 0, const std::string& password = "");

// Three pages ("Page 1".."Page 3") with the outline entries "Intro" (page 1,
// collapsed, with the child "Part" on page 2), "Summary" (page 2) and a
// second "Summary" (page 3). The document's bytes.
std::string DuplicateTitleOutlinePdf();
