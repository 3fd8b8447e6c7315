// The page translation front end: turns the text regions of a page (from
// layout detection or from grouping the page's characters) into translated
// text blocks, and is the single door through which any text reaches a
// translation engine.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globaltypes.h"
#include "core/pagetext.h"
#include "core/settings.h"
#include "core/utf.h"
#include "core/yolotypes.h"
#include "translation/restclient.h"

// Missing settings or a missing view; the message is meant for the user.
class ETranslatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Requests were sent for a page, and none of them came back translated (a
// refused key, a service that is down...). The message is the engine's, of
// the last failed request; it may be empty when no request said why.
class EPageNotTranslated : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTranslator {
 public:
  TTranslator() = default;

  // Takes an engine's settings: the server, key and model only when they are
  // set (otherwise the translator keeps its own), the two switches and the
  // services' addresses.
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
  TEndpoints Endpoints;  // the cloud services' addresses
  // Limits of each request; 0 keeps the engine's own (TranslationDeadlineMs,
  // LanguageModelDeadlineMs, MaxTranslationReplyBytes).
  int DeadlineMs = 0;
  size_t MaxReplyBytes = 0;
  // Run while a request waits: the caller's pump and Cancel. A cancelled
  // page raises ERequestCancelled.
  TWaitHook Hook;
  // Told on the calling thread which block the page is waiting for: Block
  // counts from 1 up to Blocks, 0 for one request that holds them all.
  std::function<void(size_t Block, size_t Blocks)> Waiting;

  // Blocks for the layout regions, or for the grouped text blocks, of the
  // view's current page. A block whose request fails keeps its source
  // text (KeptSourceBlocks counts them) and the next block is asked all
  // the same; but when requests were sent and none of them came back
  // translated, EPageNotTranslated is raised instead. After a request for
  // all the blocks at once (a language model's batch, a table's cells)
  // found the service unreachable or timed out, its blocks are not asked
  // one by one (each would wait as long again). The engines that
  // take one block a request (the local server, Google, DeepL) get up to
  // MaxRequestsAtOnce of them at once; the page comes out as if they had
  // been sent one after the other.
  TArrayPdfRect Translate(const TYOLODetections& Detections);
  // A grouped block's text is its own Text (the characters of its lines),
  // not what its box takes in of the page: the boxes of neighbouring blocks
  // may overlap, and a box cut back reads only part of its letters. Order,
  // when given, receives for each record the index of its block. Tables,
  // when given, lists for each table the indices into Blocks of its cells:
  // they are translated together as a table region's cells are.
  TArrayPdfRect Translate(const TArrayPdfRect& Blocks, std::vector<size_t>* Order = nullptr,
                          const std::vector<std::vector<size_t>>& Tables = {});

  // After Translate: the blocks of the page whose request failed and that
  // kept their source text, and the message of the first of them.
  int KeptSourceBlocks() const { return FPage.Kept; }
  const std::string& KeptSourceReason() const { return FPage.FirstError; }
  // After Translate: the requests for a table's cells whose reply did not
  // split into as many cells, so that each cell was asked alone.
  int CellRequestsAskedAgain() const { return FPage.CellsAskedAgain; }

  // One text through the configured engine. Raises ETranslatorError for
  // missing settings (and passes on what an engine client raises); reports
  // a failed request through ErrorMessage with an empty result, and how the
  // connection failed through Failure when given.
  std::string TranslateText(const std::string& Text, std::string& ErrorMessage,
                            TFailureKind* Failure = nullptr);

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
  // Translates the cells of a table (TargetText): their texts go together
  // as HTML paragraphs, in as few requests as CellsRequestBytes allows
  // (one at least), and each reply is split back, one paragraph a cell. A
  // reply that does not split into as many paragraphs is asked again cell
  // by cell (and counted); a request that was lost is not.
  void TranslateCells(TArrayPdfRect& Cells);
  // What one request came to.
  struct TReply {
    std::string Text;
    std::string Error;
    TFailureKind Failure = TFailureKind::None;
    bool Done = false;
  };
  // A region's record with its text (Text, or the page's text inside the
  // region) and font size: to be sent (Queued) or kept as it is (Result).
  void AddRegion(TArrayPdfRect& Result, TArrayPdfRect& Queued, double Left, double Top, double Right,
                 double Bottom, bool Send, const std::string* Text = nullptr);
  // Appends the queued records to Result, translates them, ends the page.
  TArrayPdfRect FinishPage(TArrayPdfRect Result, TArrayPdfRect Queued);
  void TranslateQueued(TArrayPdfRect& Result, size_t StartIdx);
  bool SendsSideBySide() const;
  // One text of the page's blocks, or a block's source text when its
  // request failed or was not sent. Sent: the reply of a request already
  // made for it.
  std::string TranslateBlock(const std::string& Text, const TReply* Sent = nullptr);
  // One request of the page being translated; none after a request for
  // all the blocks was lost (ErrorMessage then repeats why). Sent as above.
  std::string PageRequest(const std::string& Text, std::string& ErrorMessage, const TReply* Sent = nullptr);
  TReply Send(const std::string& Text);
  // Counts the reply to Text as translation that went into the page.
  void UseReply(const std::string& Text);
  void BeginPage();
  // Raises EPageNotTranslated when requests were sent and none was used.
  void EndPage() const;

  // What the requests of the page being translated came to.
  struct TPageRequests {
    int Sent = 0;
    int Used = 0;  // requests whose translation went into the page
    std::string LastError;
    int Kept = 0;  // blocks that kept their source text after a failed request
    std::string FirstError;  // the message of the first of them
    TFailureKind LastFailure = TFailureKind::None;
    // A request for all the blocks (a batch, a table's cells) found the
    // service unreachable or timed out: its blocks are not asked one by one.
    bool WholeRequestLost = false;
    int CellsAskedAgain = 0;
  };

  TYOLODetections FDetections;
  TPageRequests FPage;
  // The boxes of the characters of the page being translated, read once
  // (FBoxesOf: the view they were read from).
  const std::vector<TRect>& CharBoxes() const;
  mutable std::vector<TRect> FBoxes;
  mutable std::vector<size_t> FByTop;  // indices into FBoxes by their tops
  // The first character (by index) whose box's top-left corner lies in R
  // (left and top edges inside), or -1.
  int FirstCharIn(const TRect& R) const;
  mutable const TPageTextSource* FBoxesOf = nullptr;
};

// How many bytes of a table's cell paragraphs one request to Engine holds
// at most (unless one cell alone is longer): the web translation service
// takes its text in the request's address, which services keep short; the
// others take it in the request's body.
inline constexpr size_t CellsRequestBytes(TTranslationEngine Engine) { return Engine == teGoogle ? 2000 : 20000; }

// False for an empty text and for one made only of digits and "%()+,-.".
bool IsValidText(const std::string& Text);

