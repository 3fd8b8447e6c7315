// Records, enumerations and the error type shared by the PDF document and
// the page model of the view.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/errortext.h"
#include "core/globaltypes.h"  // TPdfRectangle

// What went wrong, so that callers tell failures apart without reading
// message texts.
enum class TPdfFault {
  Other,           // wrong use, a failed write, anything not below
  Unreadable,      // the file cannot be read (missing, no permission)
  Damaged,         // not a PDF file, or damaged beyond repair
  Password,        // a password is needed, or the one given is wrong
  NoPages,         // the file opened, but none of its pages can be read
  PageUnreadable,  // one page cannot be loaded; the error names it
};

// Every failure of the PDF layer arrives as this exception: a message for
// the user, its kind and, for a page that cannot be loaded, its number.
// MuPDF's own words, when it gave some, follow the message as its detail.
class EPdfError : public std::runtime_error {
 public:
  explicit EPdfError(const std::string& message, TPdfFault fault = TPdfFault::Other,
                     int pageNumber = 0, const std::string& detail = "")
      : std::runtime_error(WithDetail(message, detail)), fault_(fault), pageNumber_(pageNumber) {}
  TPdfFault Fault() const noexcept { return fault_; }
  // The 1-based page of TPdfFault::PageUnreadable; 0 otherwise.
  int PageNumber() const noexcept { return pageNumber_; }

 private:
  TPdfFault fault_;
  int pageNumber_;
};

// The kind of any caught exception: TPdfFault::Other for one that is not an
// EPdfError.
inline TPdfFault PdfFault(const std::exception& e) {
  const auto* pdf = dynamic_cast<const EPdfError*>(&e);
  return pdf ? pdf->Fault() : TPdfFault::Other;
}

// The messages of the failures above.
inline constexpr const char* PdfPasswordMessage = "Password required or incorrect password";
inline constexpr const char* PdfFormatMessage = "PDF 형식의 파일이 아니거나 파일이 손상되었습니다.";
// Any other failure MuPDF reports (a damaged page, a drawing nested too
// deep); memory failures give OutOfMemoryMessage.
inline constexpr const char* PdfLibraryFailedMessage = "PDF 문서를 처리하는 중 오류가 발생했습니다.";
inline constexpr const char* PdfNoPagesMessage = "파일이 손상되어 읽을 수 있는 페이지가 없습니다.";
inline constexpr const char* PdfNotActiveMessage = "No PDF document is open";
inline constexpr const char* PdfNoPageMessage = "No current page";
inline constexpr const char* PdfNoFontMessage = "No font loaded";
// A file that cannot be read (missing, no permission).
inline std::string PdfCannotReadMessage(const std::string& fileName) {
  return "파일을 읽을 수 없습니다: " + fileName;
}
// A page of an open document that cannot be loaded.
inline std::string PdfPageUnreadableMessage(int pageNumber) {
  return std::to_string(pageNumber) + " 페이지를 읽을 수 없습니다.";
}

// The outcome of a write that may fail (adding an image, importing pages,
// saving): true on success; otherwise Message holds the reason, MuPDF's own
// words where it gave some.
struct TPdfResult {
  bool Ok = true;
  std::string Message;
  explicit operator bool() const { return Ok; }
  static TPdfResult Failed(std::string message) { return {false, std::move(message)}; }
};

// A colour as 0x00BBGGRR (red in the low byte); 0 is black.
using TColor = uint32_t;
inline constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

enum TPdfVersion { pvUnknown, pv10, pv11, pv12, pv13, pv14, pv15, pv16, pv17 };
enum TSaveOption { saNone };
enum TRotation { ro0, ro90, ro180, ro270 };

// Render options, combined with |.
enum TRenderOption : unsigned {
  reNone = 0,
  reNoText = 1,      // leave the page's text out
  rePrinting = 2,    // render for printing (accepted; same output here)
  reNoAnnotations = 4,
};
using TRenderOptions = unsigned;

// Search options, combined with |.
enum TSearchOption : unsigned { soNone = 0, soMatchCase = 1, soWholeWord = 2 };
using TSearchOptions = unsigned;

enum TFillMode { fmNone, fmAlternate, fmWinding };
enum TLineCap { lcDefault, lcButt, lcRound, lcProjectingSquare };
enum TLineJoin { ljDefault, ljMiter, ljRound, ljBevel };
enum TBlendMode {
  bmNormal, bmMultiply, bmScreen, bmOverlay, bmDarken, bmLighten, bmColorDodge,
  bmColorBurn, bmHardLight, bmSoftLight, bmDifference, bmExclusion, bmHue,
  bmSaturation, bmColor, bmLuminosity,
};

enum TObjectType { otUnknown, otText, otPath, otImage, otShading, otForm };

enum TPdfAction { acUnsupported, acGoto, acGotoRemote, acUri, acLaunch };

// Identifies one outline entry of one opened document: the document's
// opening (every opening gets a new one) and the entry's place in document
// order. A handle from a closed or another document matches no entry.
// 0 stands for the outline's root.
using TBookmarkHandle = std::uint64_t;

// One outline entry.
struct TBookmark {
  TBookmarkHandle Handle = 0;
  std::u16string Title;
  int PageNumber = 0;  // 1-based target page; 0 when the entry has none
};

// A link annotation of a page. Rect is in page coordinates.
struct TLinkAnnotation {
  TPdfRectangle Rect;
  int PageNumber = 0;  // 1-based target page of acGoto; 0 otherwise
  TPdfAction Action = acUnsupported;
  std::u16string ActionPath;  // URI of acUri, file of acGotoRemote / acLaunch
};

// An address written as plain text on a page ("http://...", "www....").
struct TWebLink {
  std::u16string Url;
  int StartIndex = 0;  // first character of the address in the page's list
  int Count = 0;       // its number of characters
};

// Why a pass over a page (platform/pdfpass.h) ended before its end: it ran
// past the pass bound, the page held more characters than are read of one
// page, or it was stopped (the user's Esc, Cancel, closing). None: it ran
// whole.
enum class TPdfPassCut { None, Time, Characters, Stop };

// A page (1-based) done only as far as a pass over it got, and why.
struct TCutPage {
  int Page = 0;
  TPdfPassCut Why = TPdfPassCut::Time;
  bool operator==(const TCutPage&) const = default;
};
