// Lines carried as HTML paragraphs: one "<p>" element per line, for
// translation requests that send a whole page at once, and the tolerant
// reading of the reply. Positions are 1-based byte positions; letter case is
// folded for ASCII letters only.
#pragma once

#include <string>
#include <vector>

// "<" becomes "&lt;"; nothing else is escaped.
std::string HtmlEncode(const std::string& AText);
// "&lt;" becomes "<", then "&gt;" becomes ">"; no other entity is decoded.
std::string HtmlDecode(const std::string& AText);

// "<p>" + trimmed, encoded line + "</p>\r\n" for every line.
std::string JoinText(const std::vector<std::string>& List);

// The decoded texts of the non-empty "p" elements of Text, in order.
std::vector<std::string> SplitPageText(const std::string& Text);

class THtmlParagraphParser {
 public:
  // Finds the next opening tag TagName at or after StartPos. On success
  // TagStart is the position of "<", TagEnd that of the closing ">" and
  // ContentStart TagEnd + 1. The outputs start at 0; TagStart keeps the last
  // "<" examined even when nothing is found.
  bool FindTag(const std::string& Text, const std::string& TagName, long long StartPos,
               long long& TagStart, long long& TagEnd, long long& ContentStart) const;
  // Position of the next "</TagName>" at or after StartPos, or 0.
  long long FindClosingTag(const std::string& Text, const std::string& TagName,
                           long long StartPos) const;
  // Bytes StartPos .. EndPos-1; "" unless 0 < StartPos < EndPos <= length + 1.
  std::string ExtractTagContent(const std::string& Text, long long StartPos, long long EndPos) const;
  // Drops every "<...>" and every stray ">".
  std::string RemoveHtmlTags(const std::string& Text) const;
  // Runs of space, TAB, LF and CR become one space; the result is trimmed.
  std::string CleanWhitespace(const std::string& Text) const;
  // The cleaned, non-empty texts of all "p" elements, in document order.
  std::vector<std::string> ExtractTextFromParagraphs(const std::string& HtmlText) const;
};
