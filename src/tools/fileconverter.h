// Text files and Word documents to PDF documents. No user interface: the
// commands turn the results into messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The font file the text layout writes in, looked up in the program folder.
inline constexpr const char* TextToPdfFontName = "NanumGothic.ttf";

inline constexpr const char* TextToPdfFailedMessage = "텍스트 파일을 PDF 파일로 변환하는데 실패했습니다.";
inline constexpr const char* WordToPdfFailedMessage = "MS Word 파일을 PDF 파일로 변환하는데 실패했습니다.";
inline constexpr const char* WordCannotStartMessage = "MS Word 어플리케이션을 실행할 수 없습니다.";
inline constexpr const char* WordTimeoutMessage = "변환이 제한 시간 안에 끝나지 않았습니다.";

// The fixed text layout, in points (y upwards from the bottom edge).
struct TTextPageLayout {
  static constexpr double PageWidth = 650;
  static constexpr double PageHeight = 800;
  static constexpr double FontSize = 12.0;
  static constexpr double Left = 20;
  static constexpr double FirstLineY = 765;
  static constexpr double LineAdvance = 17;
  static constexpr int LinesPerPage = 44;
  static constexpr int MaxPieceLength = 70;  // characters handed to the splitter
  // Widest written line: the page less a margin of Left on both sides.
  static constexpr double MaxLineWidth = PageWidth - 2 * Left;
};

// The name TextToPdf writes: the text file's name with ".pdf" in place of
// its extension; when that file exists, "<name without extension>_<n>.pdf"
// with the first n = 1, 2, ... that names no existing file.
std::string TextToPdfName(const std::string& TextFile);

// Writes Lines into a new PDF document saved as PdfFile, in the TrueType
// font FontFile. Every line is trimmed; a blank line keeps its place; a
// longer line is split into pieces of at most 70 characters (bullets and
// numbered items as the splitter decides) and every piece wider than the
// page is split again by its measured width. Pages are added when a written
// line needs one. False, with nothing written, when Lines is empty, the
// font file is missing or the document cannot be saved.
bool WriteText(const std::vector<std::string>& Lines, const std::string& PdfFile,
               const std::string& FontFile);

// Converts the text file (see LoadTextFileLines for its encoding) with
// WriteText into TextToPdfName(TextFile) in FontFile, by default
// "NanumGothic.ttf" in the program folder. Returns that name whether or not
// a file was written: the caller tests for the file. Throws
// std::runtime_error when the text file cannot be read.
std::string TextToPdf(const std::string& TextFile);
std::string TextToPdf(const std::string& TextFile, const std::string& FontFile);

// LibreOffice in headless mode converts the Word document.
struct TWordToPdfOptions {
  std::string Program = "soffice";  // the office program (found on PATH)
  int TimeoutMs = 180000;           // killed, with everything it started, after this
};

// Converts a Word document into a PDF document of the same name with ".pdf"
// in place of its extension (an existing file of that name is replaced).
// The office program runs without a shell, with a profile folder of its
// own (so that a running office does not take the job over), and writes
// into a fresh folder from which the result is moved into place; so a file
// only counts when this call wrote it.
// ErrorCode 0: the result is the PDF's name, or empty when the office
// program ended without writing one. ErrorCode -1: the result is the reason:
// the last line the office printed when it failed, WordTimeoutMessage after
// the time limit, WordCannotStartMessage when it cannot be started or fails
// without a word.
std::string MsWordToPdf(const std::string& FileName, int32_t& ErrorCode,
                        const TWordToPdfOptions& Options = {});
