// The text of a document's pages, grouped into blocks and re-flowed one
// sentence a line, for the text tab and for a text file.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TPdfView;

// Every page is grouped as laid out at 100 % in the view's pixels per inch,
// whatever the view's zoom, so the text does not change with the zoom.

// The text of the page View shows, for the text tab: each block with
// U+0002 removed, trimmed, re-flowed into sentences; the line breaks inside
// a block stay; empty lines are dropped. Nothing when no page is shown.
std::vector<std::string> PageTextLines(TPdfView& View);

// The text of every page, for the export: View steps through the pages (so
// its page-change handling runs for each) and the page shown before is
// shown again on every way out, errors included. Pages without characters
// are skipped; for every other page OnPage, when set, is told the page
// number and the page count before it is read. Each block's line breaks
// become blanks; lines that are empty after trimming are dropped.
// Cancelled, when set, is asked before each page: true stops the walk with
// the lines read so far.
std::vector<std::string> DocumentTextLines(TPdfView& View,
                                           const std::function<void(int, int)>& OnPage = {},
                                           const std::function<bool()>& Cancelled = {});

// "%d / %d 페이지 텍스트 추출 중...": the status text of a page of the export.
std::string TextExportStatus(int Page, int PageCount);
// How the export ended, left in the status panel.
inline constexpr const char* TextExportDoneStatus = "텍스트 추출이 완료되었습니다.";
inline constexpr const char* TextExportCancelledStatus = "텍스트 추출이 취소되었습니다.";
inline constexpr const char* TextExportFailedStatus = "텍스트 추출에 실패했습니다.";
// The file name the export suggests: the document's base name plus ".txt".
std::string TextExportFileName(const std::string& PdfFileName);
// Writes the lines as UTF-8 (no byte-order mark), each followed by a line
// feed, through a temporary beside the file (a link at the name is
// replaced, never written through); the file is replaced only when the
// whole text was written. False when it cannot be written, with the
// system's reason in Error when given.
bool SaveTextLines(const std::vector<std::string>& Lines, const std::string& FileName, std::string* Error = nullptr);
