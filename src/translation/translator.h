// The page translation front end: turns the text regions of a page (from
// layout detection or from grouping the page's characters) into translated
// text blocks, and is the single door through which any text reaches a
// translation engine.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globaltypes.h"
#include "core/pagetext.h"
#include "core/settings.h"
#include "core/utf.h"
#include "core/yolotypes.h"

// Missing settings or a missing view; the message is meant for the user.
class ETranslatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTranslator {
 public:
  TTranslator() = default;

  // Takes an engine's settings: the server, key and model only when they are
  // set (otherwise the translator keeps its own), and the two switches.
  void ApplyEngineSettings(const TEngineInfo& info);

  // The view whose current page supplies text and character boxes; not owned.
  TPageTextSource* PdfView = nullptr;
  TTranslationEngine TranslationEngine = teDefault;
  std::string Server;      // local server or Ollama address
  std::string SourceLang;  // in the form the engine expects
  std::string TargetLang;
  std::string APIKey;
  std::string Model;
  bool Glossary = false;
  bool DeepLPro = true;
  bool Table = true;  // translate "table" regions cell by cell

  // Blocks for the layout regions of the view's current page.
  TArrayPdfRect Translate(const TYOLODetections& Detections);
  // Blocks for grouped text blocks of the view's current page.
  TArrayPdfRect Translate(const TArrayPdfRect& Blocks);

  // One text through the configured engine. Raises ETranslatorError for
  // missing settings (and passes on what an engine client raises); reports
  // a failed request through ErrorMessage with an empty result.
  std::string TranslateText(const std::string& Text, std::string& ErrorMessage);

  // One request for the records from StartIdx on; their translations in
  // order, or nothing when the reply does not split into as many paragraphs.
  std::optional<std::vector<std::string>> TranslateBatch(const TArrayPdfRect& ArrayPdfRect, int StartIdx);

  // Font size estimate of a region from the characters that start in it.
  float GetFontSize(const TYOLODetection& Region, const std::string& Text) const;
  float GetFontSize(const TTextRect& Region, const std::string& Text) const;

  // The cells of a table region, rebuilt from the character positions
  // (possibly including cells with empty text).
  TArrayPdfRect ExtractTableText(const TYOLODetection& Detection) const;

 private:
  bool IsValidBox(size_t i) const;
  float FontSizeIn(const TRect& R, const std::string& Text) const;
  std::string TextIn(const TRect& R) const;
  // Translations of the non-blank cells of table TableIndex, left in Cells.
  std::optional<std::vector<std::string>> TranslateTable(size_t TableIndex, TArrayPdfRect& Cells);
  void TranslateQueued(TArrayPdfRect& Result, size_t StartIdx);

  TYOLODetections FDetections;
};

// False for an empty text and for one made only of digits and "%()+,-.".
bool IsValidText(const std::string& Text);

