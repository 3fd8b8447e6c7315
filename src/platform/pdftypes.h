// Records, enumerations and the error type shared by the PDF document and
// the page model of the view.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/globaltypes.h"  // TPdfRectangle

// Every failure of the PDF layer arrives as this exception.
class EPdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stable messages of the failures a caller may want to tell apart.
inline constexpr const char* PdfPasswordMessage = "Password required or incorrect password";
inline constexpr const char* PdfFormatMessage = "File not in PDF format or corrupted";
inline constexpr const char* PdfNotActiveMessage = "No PDF document is open";
inline constexpr const char* PdfNoPageMessage = "No current page";
inline constexpr const char* PdfNoFontMessage = "No font loaded";
// A file that cannot be read (missing, no permission).
inline std::string PdfCannotReadMessage(const std::string& fileName) {
  return "파일을 읽을 수 없습니다: " + fileName;
}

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

// One outline entry. Handle identifies the entry inside its document while
// that document stays open; nullptr stands for the outline's root.
struct TBookmark {
  const void* Handle = nullptr;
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
