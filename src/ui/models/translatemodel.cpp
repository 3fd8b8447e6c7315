/*
 * Holds the rules of the translation commands as free functions over plain values. They cover the
 * reading-order sort of text blocks, the parsing of a typed page range, status and message texts
 * built from page numbers and cut reasons, proposed output names, the text tab's contents and the
 * URL encoding for a dictionary lookup. None of them keeps state; each builds its result from its
 * arguments and a few constant strings.
 */
#include "ui/models/translatemodel.h"

#include <cstdio>
#include <limits>

#include "core/sentence.h"
#include "core/textsplit.h"

int CompareByPosition(const TTextRect& A, const TTextRect& B) {
  // When A starts higher, A still comes after B if it lies wholly right of B, as in a second
  // column: A at top 100, left 400 and B at top 200, right 300 give 1. Otherwise the higher block
  // comes first, and equal tops are ordered by the left edge.
  if (A.Top < B.Top) return A.Left > B.Right ? 1 : -1;
  if (A.Top > B.Top) return A.Right < B.Left ? -1 : 1;
  if (A.Left > B.Left) return 1;
  if (A.Left < B.Left) return -1;
  return 0;
}

void GenericSort(TArrayPdfRect& Arr, TCompareFunction CompareFunc) {
  const size_t n = Arr.size();
  if (n < 2) return;
  // Each pass moves the greatest remaining block to the end; a pass without a swap ends the sort
  // early, and neighbours that compare equal keep their places.
  for (size_t i = 0; i + 1 < n; ++i) {
    bool swapped = false;
    for (size_t j = 0; j + 1 < n - i; ++j) {
      if (CompareFunc(Arr[j], Arr[j + 1]) > 0) {
        std::swap(Arr[j], Arr[j + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

namespace {

// A whole number of decimal digits, blanks around it allowed; false for
// anything else, also for a value that does not fit.
bool ReadWhole(const std::string& text, int& value) {
  const std::string s = txt::Trim(text);
  if (s.empty()) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after every digit, so v is at most INT_MAX before the next multiply and cannot
    // overflow long long; a sign or any other character fails.
    if (v > std::numeric_limits<int>::max()) return false;
  }
  value = static_cast<int>(v);
  return true;
}

}  // namespace

TPageRange ParsePageRange(const std::string& Answer, int PageCount, int CurrentPage) {
  return ParsePageRange(Answer, PageCount, CurrentPage, PageCount);
}

TPageRange ParsePageRange(const std::string& Answer, int PageCount, int CurrentPage, int MissingLast) {
  TPageRange r;
  // Only the first dash splits. With 117 pages and current page 4: "5-" gives 5..117, "-10" gives
  // 1..10, "x" gives 4..4, "0-500" gives 1..117, and "200-300" gives 200..117, which
  // PageRangeIsEmpty refuses.
  size_t dash = Answer.find('-');
  if (dash != std::string::npos) {
    if (!ReadWhole(Answer.substr(0, dash), r.First)) r.First = 1;
    if (!ReadWhole(Answer.substr(dash + 1), r.Last)) r.Last = MissingLast;
  } else {
    int v = 0;
    if (!ReadWhole(Answer, v)) v = CurrentPage;
    r.First = r.Last = v;
  }
  if (r.Last > PageCount) r.Last = PageCount;
  if (r.First < 1) r.First = 1;
  return r;
}

bool PageRangeIsEmpty(const TPageRange& Range) { return Range.First > Range.Last; }

std::string InvalidPageRangeMessage(int PageCount) {
  return "번역할 페이지 범위가 올바르지 않습니다.(1 ~ " + std::to_string(PageCount) + ")";
}

std::string KeptSourceStatus(int Page, int Blocks, const std::string& Reason) {
  const std::string reason = TrimText(Reason);
  std::string text = std::to_string(Page) + " 페이지: 블록 " + std::to_string(Blocks) + "개를 번역하지 못해 원문을 두었습니다.";
  // A reason that trims to empty adds no brackets.
  return reason.empty() ? text : text + " (" + reason + ")";
}

std::string PageNotBuiltStatus(int Page, const std::string& Reason) {
  const std::string reason = TrimText(Reason);
  std::string text = std::to_string(Page) + " 페이지를 만들지 못했습니다.";
  return reason.empty() ? text : text + " (" + reason + ")";
}

namespace {

std::string PageList(const std::vector<int>& Pages) {
  std::string out;
  // Pages are joined with a comma and a space: 2, 5.
  for (int p : Pages) out += (out.empty() ? "" : ", ") + std::to_string(p);
  return out;
}

const char* const CutPagesLabel = "번역문 일부가 블록에 다 들어가지 않아 잘린 페이지: ";
const char* const ShortPagesLabel = "일부만 만든 페이지: ";

// Why a page was cut short, in a sentence and as a short note.
const char* Reason(TPdfPassCut Why) {
  switch (Why) {
    case TPdfPassCut::Characters:
      return "글자가 너무 많습니다";
    case TPdfPassCut::Stop:
      return "중지했습니다";
    default:
      // Any other value, None included, gets the time-bound text.
      return "시간이 너무 걸립니다";
  }
}
const char* ReasonNote(TPdfPassCut Why) {
  switch (Why) {
    case TPdfPassCut::Characters:
      return "글자 수 초과";
    case TPdfPassCut::Stop:
      return "중지";
    default:
      return "시간 초과";
  }
}

// "2(시간 초과), 5(글자 수 초과)".
std::string CutPageList(const std::vector<TCutPage>& Pages) {
  std::string out;
  for (const TCutPage& p : Pages)
    out += (out.empty() ? "" : ", ") + std::to_string(p.Page) + "(" + ReasonNote(p.Why) + ")";
  return out;
}

}  // namespace

std::string PageCutShortStatus(int Page, TPdfPassCut Why) {
  return std::to_string(Page) + " 페이지 일부만 처리: " + Reason(Why) + ".";
}

std::string PagesCutShortStatus(const std::vector<TCutPage>& Pages) {
  return "일부만 처리한 페이지: " + CutPageList(Pages) + ".";
}

std::string RunNotesMessage(const TRunNotes& Notes) {
  std::string out;
  for (const std::string& line : Notes.NotBuilt) out += (out.empty() ? "" : "\n") + line;
  // Each part is put after a line break only when text came before it.
  if (!Notes.CutPages.empty()) out += (out.empty() ? "" : "\n") + (CutPagesLabel + PageList(Notes.CutPages));
  for (const std::string& line : Notes.KeptSource) out += (out.empty() ? "" : "\n") + line;
  if (!Notes.ShortPages.empty()) out += (out.empty() ? "" : "\n") + (ShortPagesLabel + CutPageList(Notes.ShortPages));
  return out;
}

std::string RunNotesStatus(const TRunNotes& Notes) {
  // The done text always leads, even when there are no notes.
  std::string out = DocumentTranslationDoneStatus;
  if (!Notes.NotBuiltPages.empty()) out += " 만들지 못한 페이지: " + PageList(Notes.NotBuiltPages) + ".";
  if (!Notes.CutPages.empty()) out += std::string(" 잘린 페이지: ") + PageList(Notes.CutPages) + ".";
  if (!Notes.KeptSourcePages.empty()) out += " 원문을 둔 블록이 있는 페이지: " + PageList(Notes.KeptSourcePages) + ".";
  if (!Notes.ShortPages.empty()) out += std::string(" ") + ShortPagesLabel + CutPageList(Notes.ShortPages) + ".";
  return out;
}

std::string TranslatedDocumentName(const std::string& Base, const std::string& LangCode) {
  return Base + "_" + LangCode + ".pdf";
}

std::string RangeDocumentName(const std::string& Base, int First, int Last) {
  char buf[48];
  // %.3d pads to three digits, so pages 7 to 12 give _007_012.pdf; larger numbers just take more
  // digits.
  std::snprintf(buf, sizeof buf, "_%.3d_%.3d.pdf", First, Last);
  return Base + buf;
}

std::string SourceAndTranslationText(const TArrayPdfRect& Blocks) {
  std::string out;
  for (const TTextRect& b : Blocks) {
    std::string src = txt::Trim(b.Text);
    if (src.empty()) continue;
    // An untranslated block still writes its source followed by an empty translation line.
    out += src + "\n" + b.TargetText + "\n\n";
  }
  return out;
}

std::string TranslationOnlyText(const TArrayPdfRect& Blocks) {
  std::string out;
  for (const TTextRect& b : Blocks) {
    if (txt::Trim(b.TargetText).empty()) continue;
    TSentenceParser parser(TrimText(b.TargetText));
    parser.SetMaxLen(128);
    parser.Parse();
    // The parser's text is one memo line of its own: its closing line
    // break and the memo's line end leave an empty line after the block.
    out += parser.GetAsText() + "\r\n";
  }
  return out;
}

std::string PrepareSelectedText(const std::string& Text) {
  std::string s;
  s.reserve(Text.size());
  // Byte 0x02 never occurs inside a multi-byte UTF-8 sequence, so dropping it removes only that
  // character.
  for (char c : Text)
    if (c != '\x02') s += c;
  return TrimText(txt::Trim(s));
}

std::string PercentEncode(const std::string& Text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so each byte of a multi-byte character is encoded on its own: a space becomes
  // %20, and a two-byte character becomes six characters.
  for (unsigned char c : Text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string DictionaryUrl(const std::string& Word) { return DictionarySearchBase + PercentEncode(Word); }

std::string WaitingStatusText(TTranslationEngine Engine, size_t Block, size_t Blocks) {
  // Short enough for the status bar's last panel.
  std::string text = EngineCaptions[static_cast<size_t>(Engine)];
  // Block 0 leaves the counter out; block 2 of 5 adds 2/5 after the caption.
  if (Block > 0) text += " 블록 " + std::to_string(Block) + "/" + std::to_string(Blocks);
  return text + " 응답 대기 중, Esc: 취소";
}
