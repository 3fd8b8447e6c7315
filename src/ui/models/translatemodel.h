// The plain rules of the translation commands: reading order of a page's
// blocks, the page range of a document translation, the proposed file
// names, the text written to the text tab, and the preparation of selected
// text. No widgets here.
#pragma once

#include <string>
#include <vector>

#include "core/filenames.h"  // DocumentBaseName
#include "core/globaltypes.h"
#include "platform/pdftypes.h"  // TPdfPassCut, TCutPage

// Negative when A comes before B, positive when after, zero when neither.
using TCompareFunction = int (*)(const TTextRect& A, const TTextRect& B);

// Reading order on view pixels (y downwards). Not a consistent ordering:
// use it only with GenericSort.
int CompareByPosition(const TTextRect& A, const TTextRect& B);

// Bubble sort with early exit; neighbours are exchanged only when the
// comparison is greater than 0. The resulting order depends on exactly this
// procedure, because CompareByPosition is not transitive.
void GenericSort(TArrayPdfRect& Arr, TCompareFunction CompareFunc);

// The page range typed for a document translation. "a-b": a (1 when not a
// number) to b (PageCount when not a number); a single "n": page n (the
// current page when not a number). Numbers are decimal digits only, blanks
// around them ignored. Last is capped at PageCount and First raised to 1;
// First > Last means nothing to do.
struct TPageRange {
  int First = 1;
  int Last = 0;
};
TPageRange ParsePageRange(const std::string& Answer, int PageCount, int CurrentPage);
// The same, with MissingLast (before the cap) for an "a-" without a last page.
TPageRange ParsePageRange(const std::string& Answer, int PageCount, int CurrentPage, int MissingLast);

// The range refused before a document translation starts: one that holds
// no page of the document (such as 200-300 of 117 pages, or 9-5).
bool PageRangeIsEmpty(const TPageRange& Range);
// "번역할 페이지 범위가 올바르지 않습니다.(1 ~ N)".
std::string InvalidPageRangeMessage(int PageCount);

// "N 페이지: 블록 k개를 번역하지 못해 원문을 두었습니다. (<reason>)": a page
// built with blocks whose request failed; line breaks in the reason become
// spaces.
std::string KeptSourceStatus(int Page, int Blocks, const std::string& Reason);

// "N 페이지를 만들지 못했습니다. (<reason>)": a page whose build failed
// in the PDF library (a damaged page); it was left out of the result.
std::string PageNotBuiltStatus(int Page, const std::string& Reason);

// A page shown, read or built only as far as a pass over it got, with the
// reason: "N 페이지 일부만 처리: 시간이 너무 걸립니다." (the pass ran longer
// than its bound), "...: 글자가 너무 많습니다." (the page holds more
// characters than are read of one page), "...: 중지했습니다." (stopped).
std::string PageCutShortStatus(int Page, TPdfPassCut Why);
// The same of several pages (a print, a text or image export, a document
// run), each with its reason: "일부만 처리한 페이지: 2(시간 초과), 5(글자
// 수 초과)."; every page is named.
std::string PagesCutShortStatus(const std::vector<TCutPage>& Pages);

// What a document run says once at its end about the pages it could not
// do as the user asked: pages it could not build, translations cut at
// their block's edge, blocks left in the source language, and pages built
// only as far as a pass over them got.
struct TRunNotes {
  std::vector<int> NotBuiltPages;
  std::vector<std::string> NotBuilt;  // PageNotBuiltStatus of each of those pages
  std::vector<int> CutPages;
  std::vector<int> KeptSourcePages;
  std::vector<std::string> KeptSource;  // KeptSourceStatus of each of those pages
  std::vector<TCutPage> ShortPages;
  bool Empty() const {
    return NotBuiltPages.empty() && CutPages.empty() && KeptSourcePages.empty() && ShortPages.empty();
  }
};
// The message box: a line a page not built, the cut pages in one line,
// then a line a page for the blocks left in the source language, and the
// pages built in part in one line.
std::string RunNotesMessage(const TRunNotes& Notes);
// The status bar after the run: the done text and the page numbers.
std::string RunNotesStatus(const TRunNotes& Notes);

// "%s_%s.pdf": base name and target language code.
std::string TranslatedDocumentName(const std::string& Base, const std::string& LangCode);
// "%s_%.3d_%.3d.pdf": base name, first and last page.
std::string RangeDocumentName(const std::string& Base, int First, int Last);

// The text tab after a page translation: for each block with a non-blank
// source text, the trimmed source, its translation and an empty line.
std::string SourceAndTranslationText(const TArrayPdfRect& Blocks);
// The translations alone, re-flowed one sentence per line (128 bytes at
// most), an empty line after each block; blocks with a blank translation
// are skipped.
std::string TranslationOnlyText(const TArrayPdfRect& Blocks);

// Selected page text as it is sent for translation: U+0002 removed,
// trimmed, line breaks flattened to single spaces.
std::string PrepareSelectedText(const std::string& Text);

// Percent-encoding of everything but unreserved ASCII (RFC 3986).
std::string PercentEncode(const std::string& Text);
// The online dictionary's search address for a word.
// How a document translation ended, left in the status panel (a cancelled
// one says "문서 번역이 취소되었습니다.").
inline constexpr const char* DocumentTranslationDoneStatus = "문서 번역이 완료되었습니다.";
inline constexpr const char* DocumentTranslationFailedStatus = "문서 번역에 실패했습니다.";
inline constexpr const char* DictionarySearchBase =
    "https://en.dict.naver.com/#/mini/search?range=all&query=";
std::string DictionaryUrl(const std::string& Word);

// The status text while a request waits: the engine's caption and, for a
// page sent block by block, the block (from 1) of Blocks; Block 0 is one
// request for a whole page or text.
std::string WaitingStatusText(TTranslationEngine Engine, size_t Block, size_t Blocks);
// The status text while a page waits for the layout service.
inline constexpr const char* LayoutWaitingStatus = "레이아웃 분석 응답 대기 중, Esc: 취소";
