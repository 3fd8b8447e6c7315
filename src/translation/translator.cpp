/*
 * Turns one page's layout regions, given as detections or as ready blocks, into text records and
 * fills their target text from the configured translation engine. A Translate call starts with
 * BeginPage. It then splits regions through AddRegion into kept records, whose text is digits and
 * signs only, and queued ones. Table cells are translated at once through ExtractTableText and
 * TranslateCells. FinishPage appends the queued records, translates them in TranslateQueued and
 * lets EndPage raise when nothing sent was used. Every reply is taken in through PageRequest,
 * which keeps the page's counters and last error in FPage; the view's character boxes are read
 * once per page into FBoxes and FByTop.
 */
#include "translation/translator.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/htmltext.h"
#include "core/numeric.h"
#include "core/textsplit.h"
#include "translation/restclient.h"

namespace {

// A text that contains this keeps its line breaks, both in TranslateText's result and in the block
// text TranslateQueued sends.
const char* const DottedLeader = ". . . .";

// Rounded up to a whole pixel. Region coordinates come from the layout
// service and font sizes from the document, so values outside the integer
// range (or not a number) are held at its ends instead of overflowing.
using num::CeilInt;

// Each coordinate goes through CeilInt on its own, so a box from 0.5 to 10.5 becomes 1 to 11.
TRect CeilRect(double left, double top, double right, double bottom) {
  return TRect{CeilInt(left), CeilInt(top), CeilInt(right), CeilInt(bottom)};
}

// The corners of a region, whichever record carries it.
struct RegionBox {
  double Left, Top, Right, Bottom;
};

// A block for a region whose text is kept as it is (numbers and signs): the
// box rounded up, source and target the page text.
TTextRect KeptRecord(const RegionBox& b, const TRect& R, const std::string& text) {
  // The rectangle is the rounded one, but Area comes from the unrounded corners: a box 0.5..10.5
  // by 0..2 gives the rectangle 1..11 by 0..2 and Area 20.
  TTextRect rec;
  rec.Left = R.Left;
  rec.Top = R.Top;
  rec.Right = R.Right;
  rec.Bottom = R.Bottom;
  rec.Area = (b.Right - b.Left) * (b.Bottom - b.Top);
  rec.Text = text;
  rec.TargetText = text;
  return rec;
}

// A block for a region whose text goes to the engine.
TTextRect QueuedRecord(const RegionBox& b, std::string text) {
  // The corners are rounded with std::ceil rather than CeilInt; TargetText stays empty until
  // TranslateQueued fills it.
  TTextRect rec;
  rec.Left = std::ceil(b.Left);
  rec.Top = std::ceil(b.Top);
  rec.Right = std::ceil(b.Right);
  rec.Bottom = std::ceil(b.Bottom);
  rec.Area = (b.Right - b.Left) * (b.Bottom - b.Top);
  rec.Text = std::move(text);
  return rec;
}

// Left and top edges inside, right and bottom edges outside.
bool PointIn(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The classes IsValidBox treats as regions that may hold other regions.
bool IsContainerClass(const std::string& c) { return c == "plain text" || c == "figure_caption"; }

// Drops every 0x02 byte; the other bytes keep their order.
std::string RemoveStx(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\x02') out += c;
  return out;
}

// Each line break kind becomes a space, trimming after each step.
std::string OneLine(const std::string& s) {
  std::string r = txt::Trim(txt::ReplaceAll(s, "\r\n", " "));
  r = txt::Trim(txt::ReplaceAll(r, "\r", " "));
  return txt::Trim(txt::ReplaceAll(r, "\n", " "));
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts as
// one.
size_t CodePointCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The character's single-byte form: itself for ASCII, "?" otherwise.
char SingleByte(char16_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; }

// ASCII letters, digits, space, '!', '.' and '?'. SingleByte maps any non-ASCII character to '?',
// so every non-ASCII character is in the set too.
bool InContinuationSet(char16_t c) {
  char b = SingleByte(c);
  return b == ' ' || b == '!' || b == '.' || b == '?' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
         (b >= 'a' && b <= 'z');
}

// The font size when it is above 1, else the taller of the two boxes' heights as the width of a
// character.
double GuessCharWidth(const TRect& V1, const TRect& V2, int FontSize) {
  if (FontSize > 1) return FontSize;
  return std::max(static_cast<double>(V1.Bottom) - V1.Top, static_cast<double>(V2.Bottom) - V2.Top);
}

bool IsSameColumn(const TRect& P, const TRect& B, char16_t PrevC, char16_t C, int FontSize, double CellLeft) {
  // Differences in double: extreme boxes or sizes must not overflow.
  const double W = GuessCharWidth(P, B, FontSize);
  if (IsLineBreak(PrevC) && IsLineBreak(C)) return true;
  if (PrevC == u'\n' && B.Left < P.Left && std::fabs(B.Left - CellLeft) > 2.0 * W) return false;
  if (FontSize > 1 && B.Top < P.Top && static_cast<double>(P.Top) - B.Top > 2.0 * FontSize) return false;
  if (B.Left > P.Right && static_cast<double>(B.Left) - P.Right > 1.3 * W) return false;
  return true;
}

}  // namespace

// True once any byte lies outside the digits and "%()+,-.". So "12.5%" and the empty text give
// false and are kept as they are, while "1a" gives true and is sent.
bool IsValidText(const std::string& Text) {
  for (char c : Text) {
    bool numeric = (c >= '0' && c <= '9') || c == '%' || c == '(' || c == ')' || c == '+' || c == ',' ||
                   c == '-' || c == '.';
    if (!numeric) return true;
  }
  return false;
}

// ---- Engine dispatch ----------------------------------------------------------

std::string TTranslator::TranslateText(const std::string& Text, std::string& ErrorMessage, TFailureKind* Failure) {
  // A missing key, model or Ollama address raises ETranslatorError before any request. Otherwise
  // the translator's deadline, reply size and hook go to the client, and the call's failure kind
  // is copied to Failure afterwards.
  const char* const NoKey = MissingAPIKeyMessage;
  ErrorMessage.clear();
  if (Failure) *Failure = TFailureKind::None;
  TServiceCall call;
  call.DeadlineMs = DeadlineMs;
  call.MaxReplyBytes = MaxReplyBytes;
  call.Hook = Hook;
  std::string result;
  switch (TranslationEngine) {
    case teDefault:
      result = TranslateLocal(Server, Text, ErrorMessage, Glossary, &call);
      break;
    case teGoogle:
      result = GoogleTranslate(Endpoints, Text, SourceLang, TargetLang, ErrorMessage, &call);
      break;
    case teDeepL:
      if (APIKey.empty()) throw ETranslatorError(NoKey);
      result = TranslateDeepL(Endpoints, Text, APIKey, SourceLang, TargetLang, ErrorMessage, DeepLPro, &call);
      break;
    case teOpenAI:
      if (APIKey.empty()) throw ETranslatorError(NoKey);
      if (Model.empty()) throw ETranslatorError("환경 설정에서 번역 모델을 먼저 설정해 주세요.");
      result = TranslateOpenAI(Endpoints, Text, APIKey, Model, SourceLang, TargetLang, ErrorMessage, &call);
      break;
    case teGemini:
      if (APIKey.empty()) throw ETranslatorError(NoKey);
      result = TranslateGemini(Endpoints, APIKey, Text, SourceLang, TargetLang, Model, ErrorMessage, &call);
      break;
    case teClaude:
      if (APIKey.empty()) throw ETranslatorError(NoKey);
      result = TranslateClaude(Endpoints, APIKey, Text, SourceLang, TargetLang, Model, ErrorMessage, &call);
      break;
    case teOllama:
      if (Server.empty()) throw ETranslatorError("환경 설정에서 Ollama URL를 먼저 설정해 주세요.");
      result = TranslateOllama(Server, Text, SourceLang, TargetLang, Model, ErrorMessage, &call);
      break;
  }
  if (Failure) *Failure = call.Failure;
  // CRLF is replaced first so that a pair gives one space: "a\r\nb\nc" becomes "a b c".
  if (result.find(DottedLeader) == std::string::npos)
    result = txt::ReplaceAll(txt::ReplaceAll(result, "\r\n", " "), "\n", " ");
  return result;
}

// ---- Requests of one page -------------------------------------------------------

void TTranslator::BeginPage() {
  // Clears the counters and the cached boxes, so the next CharBoxes reads the view again.
  FPage = TPageRequests();
  FBoxes.clear();
  FBoxesOf = nullptr;
}

void TTranslator::EndPage() const {
  // Raises only when some non-blank text was sent and no reply was used; a page of kept regions or
  // blank texts passes.
  if (FPage.Sent > 0 && FPage.Used == 0) throw EPageNotTranslated(FPage.LastError);
}

TTranslator::TReply TTranslator::Send(const std::string& Text) {
  // A cancellation seen by the hook after the call overrides whatever failure kind the engine
  // reported, also when it answered.
  TReply r;
  r.Text = TranslateText(Text, r.Error, &r.Failure);
  r.Done = true;
  if (Hook.IsCancelled()) r.Failure = TFailureKind::Cancelled;
  return r;
}

// A blank text counts neither way: most engines send nothing for it.
std::string TTranslator::PageRequest(const std::string& Text, std::string& ErrorMessage, const TReply* Sent) {
  // Set by TranslateBatch or TranslateCells after a whole-request failure; TranslateCells clears
  // it after each of its requests.
  if (FPage.WholeRequestLost) {
    // The service did not answer a request for all the blocks at once:
    // each block's own request would wait as long again.
    ErrorMessage = FPage.LastError;
    return {};
  }
  // A reply from the side-by-side run is taken as it is; a block without one is sent here.
  const TReply r = Sent ? *Sent : Send(Text);
  FPage.LastFailure = r.Failure;
  // Raised before the counters move, so a cancelled request counts as neither sent nor used.
  if (r.Failure == TFailureKind::Cancelled) throw ERequestCancelled();
  if (!txt::IsBlank(Text)) ++FPage.Sent;
  ErrorMessage = r.Error;
  // Only a non-empty error replaces LastError, so EndPage reports the most recent real error.
  if (!ErrorMessage.empty()) FPage.LastError = ErrorMessage;
  return r.Text;
}

void TTranslator::UseReply(const std::string& Text) {
  if (!txt::IsBlank(Text)) ++FPage.Used;
}

// On an error the source text comes back unchanged, Kept counts it and only the first error is
// kept in FirstError. An answer without an error is used even when empty.
std::string TTranslator::TranslateBlock(const std::string& Text, const TReply* Sent) {
  std::string error;
  std::string r = PageRequest(Text, error, Sent);
  if (!error.empty()) {
    if (FPage.Kept++ == 0) FPage.FirstError = error;
    return Text;
  }
  UseReply(Text);
  return r;
}

// ---- Page regions -------------------------------------------------------------

std::string TTranslator::TextIn(const TRect& R) const {
  return Utf16ToUtf8(PdfView->TextInRectangle(R.Left, R.Top, R.Right, R.Bottom));
}

float TTranslator::GetFontSize(const TYOLODetection& Region, const std::string& Text) const {
  return FontSizeIn(CeilRect(Region.X1, Region.Y1, Region.X2, Region.Y2), Text);
}

// Both overloads round the region up with CeilRect and measure it with FontSizeIn.
float TTranslator::GetFontSize(const TTextRect& Region, const std::string& Text) const {
  return FontSizeIn(CeilRect(Region.Left, Region.Top, Region.Right, Region.Bottom), Text);
}

// Rebuilt when the view or its character count changed. FByTop holds indexes sorted by top; the
// stable sort keeps text order among equal tops.
const std::vector<TRect>& TTranslator::CharBoxes() const {
  // Read once for the page: every region looks for the first character
  // that starts in it.
  const int count = PdfView->GetCharacterCount();
  if (FBoxesOf != PdfView || static_cast<int>(FBoxes.size()) != count) {
    FBoxes.clear();
    FBoxes.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) FBoxes.push_back(PdfView->GetCharacterRectangle(i));
    FByTop.resize(FBoxes.size());
    for (size_t i = 0; i < FByTop.size(); ++i) FByTop[i] = i;
    std::stable_sort(FByTop.begin(), FByTop.end(), [&](size_t a, size_t b) { return FBoxes[a].Top < FBoxes[b].Top; });
    FBoxesOf = PdfView;
  }
  return FBoxes;
}

// Binary search for the first character whose top is at or below R.Top, then a scan while the top
// stays above R.Bottom. Among those, the smallest index whose top-left corner lies inside R wins;
// -1 when there is none.
int TTranslator::FirstCharIn(const TRect& R) const {
  const std::vector<TRect>& boxes = CharBoxes();
  // The characters whose top lies in the rectangle's rows, by their tops.
  auto from = std::lower_bound(FByTop.begin(), FByTop.end(), R.Top,
                               [&](size_t i, int top) { return boxes[i].Top < top; });
  size_t first = boxes.size();
  for (auto it = from; it != FByTop.end() && boxes[*it].Top < R.Bottom; ++it)
    if (*it < first && PointIn(R, boxes[*it].Left, boxes[*it].Top)) first = *it;
  return first < boxes.size() ? static_cast<int>(first) : -1;
}

// Averages over the characters from the first one in R, as many as Text has code points. A font
// size above 1 is blended with the box height H: fs 12 and H 8 give ((8+12)/2 + 8)/2 = 9. Fewer
// than two such characters fall back to box heights, and fewer than two of those give 0.
float TTranslator::FontSizeIn(const TRect& R, const std::string& Text) const {
  const int count = static_cast<int>(CharBoxes().size());
  const int start = FirstCharIn(R);
  if (start < 0) return 0;
  // Summed in long long and clamped to the count, so a large code point count cannot overflow an
  // int.
  const int end = static_cast<int>(std::min<long long>(count, start + static_cast<long long>(CodePointCount(Text))));

  double sum = 0;
  int counted = 0;
  for (int i = start; i < end; ++i) {
    double fs = PdfView->GetFontSize(i);
    if (fs <= 1) continue;
    TRect b = PdfView->GetCharacterRectangle(i);
    const double H = static_cast<double>(b.Bottom) - b.Top;
    if (H > 1) fs = ((H + fs) * 0.5 + std::min(static_cast<float>(fs), static_cast<float>(H))) * 0.5;
    sum += fs;
    ++counted;
  }
  if (counted > 1) return static_cast<float>(sum / counted);
  for (int i = start; i < end; ++i) {
    TRect b = PdfView->GetCharacterRectangle(i);
    const double H = static_cast<double>(b.Bottom) - b.Top;
    if (H > 1) {
      sum += H;
      ++counted;
    }
  }
  return counted > 1 ? static_cast<float>(sum / counted) : 0.0f;
}

// False for a duplicate of an earlier detection: same text and centre within 5 of this one's
// rounded centre. Also false when a container region other than this one holds the rounded centre
// and is at least as tall.
bool TTranslator::IsValidBox(size_t i) const {
  const TYOLODetection& d = FDetections[i];
  const int cx = CeilInt(d.CenterX);
  const int cy = CeilInt(d.CenterY);
  const TRect own = CeilRect(d.X1, d.Y1, d.X2, d.Y2);
  for (size_t j = 0; j < FDetections.size(); ++j) {
    const TYOLODetection& o = FDetections[j];
    if (j < i && o.Text == d.Text && std::fabs(o.CenterX - cx) < 5.0 && std::fabs(o.CenterY - cy) < 5.0)
      return false;
    if (j == i || !IsContainerClass(o.ClassName)) continue;
    if (!PointIn(CeilRect(o.X1, o.Y1, o.X2, o.Y2), cx, cy) || o.Y2 - o.Y1 < d.Y2 - d.Y1) continue;
    // Two text regions of equal height that hold each other's centres:
    // only the later one is dropped, so their text is not lost twice.
    const bool mutual = IsContainerClass(d.ClassName) && d.Y2 - d.Y1 >= o.Y2 - o.Y1 &&
                        PointIn(own, CeilInt(o.CenterX), CeilInt(o.CenterY));
    // Both regions hold each other's centres with equal heights, so only the later of the two is
    // dropped.
    if (mutual && j > i) continue;
    return false;
  }
  return true;
}

bool TTranslator::SendsSideBySide() const {
  return TranslationEngine == teDefault || TranslationEngine == teGoogle || TranslationEngine == teDeepL;
}

// For the language-model engines all queued blocks first go in one request; when the reply has as
// many paragraphs as blocks, nothing more is sent. Otherwise each block is asked on its own, side
// by side for the local server, Google and DeepL when there are at least two blocks.
void TTranslator::TranslateQueued(TArrayPdfRect& Result, size_t StartIdx) {
  const size_t count = Result.size() - StartIdx;
  if (TranslationEngine == teOpenAI || TranslationEngine == teGemini || TranslationEngine == teClaude ||
      TranslationEngine == teOllama) {
    if (Waiting) Waiting(0, count);
    if (auto list = TranslateBatch(Result, static_cast<int>(StartIdx))) {
      for (size_t k = 0; k < list->size(); ++k) Result[StartIdx + k].TargetText = (*list)[k];
      return;
    }
  }
  std::vector<std::string> texts;
  for (size_t k = StartIdx; k < Result.size(); ++k) {
    std::string t = Result[k].Text;
    // TrimText and OneLine make the same one-line text; a dotted leader keeps its breaks here.
    if (t.find(DottedLeader) == std::string::npos) t = TrimText(t);
    texts.push_back(txt::Trim(RemoveStx(t)));
  }
  if (!SendsSideBySide() || count < 2) {
    for (size_t i = 0; i < count; ++i) {
      if (Waiting) Waiting(i + 1, count);
      Result[StartIdx + i].TargetText = TranslateBlock(texts[i]);
    }
    return;
  }
  // The requests go out together; their replies are then taken in block
  // order exactly as one request after the other would have been. Every
  // block is asked, whatever became of the others.
  std::vector<TReply> replies(count);
  TWaitHook hook = Hook;
  // Progress reports the first block still waiting, counted from 1, so the number shown never runs
  // ahead of the in-order reading of the replies.
  hook.Pump = [&] {
    size_t first = 0;
    while (first < count && replies[first].Done) ++first;
    if (Waiting && first < count) Waiting(first + 1, count);
    if (Hook.Pump) Hook.Pump();
  };
  RunSideBySide(
      count, MaxRequestsAtOnce,
      [&](size_t i) {
        TReply& r = replies[i];
        r.Text = TranslateText(texts[i], r.Error, &r.Failure);
        r.Done = true;
        return true;
      },
      hook);
  // A reply that never came (Done false) is sent again here in PageRequest; a cancelled one raises
  // there at its block.
  for (size_t i = 0; i < count; ++i)
    Result[StartIdx + i].TargetText = TranslateBlock(texts[i], replies[i].Done ? &replies[i] : nullptr);
}

// An empty server, key or model keeps the current value; Glossary, DeepLPro and Endpoints are
// always taken over.
void TTranslator::ApplyEngineSettings(const TEngineInfo& info) {
  if (!info.Server.empty()) Server = info.Server;
  if (!info.APIKey.empty()) APIKey = info.APIKey;
  if (!info.Model.empty()) Model = info.Model;
  Glossary = info.Glossary;
  DeepLPro = info.DeepLPro;
  Endpoints = info.Endpoints;
}

void TTranslator::AddRegion(TArrayPdfRect& Result, TArrayPdfRect& Queued, double Left, double Top, double Right,
                            double Bottom, bool Send, const std::string* Text) {
  const RegionBox box{Left, Top, Right, Bottom};
  const TRect R = CeilRect(Left, Top, Right, Bottom);
  // Text is read from the view inside the rounded box when the caller gives none, and the font is
  // measured on the same box.
  std::string text = Text ? *Text : TextIn(R);
  const float fontSize = FontSizeIn(R, text);
  // Numbers and signs are kept as they are.
  TTextRect rec = Send ? QueuedRecord(box, std::move(text)) : KeptRecord(box, R, text);
  rec.FontSize = fontSize;
  (Send ? Queued : Result).push_back(std::move(rec));
}

// Kept records come first and queued ones after, so startIdx marks the first queued record;
// EndPage may raise once the translation is done.
TArrayPdfRect TTranslator::FinishPage(TArrayPdfRect Result, TArrayPdfRect Queued) {
  const size_t startIdx = Result.size();
  for (TTextRect& rec : Queued) Result.push_back(std::move(rec));
  TranslateQueued(Result, startIdx);
  EndPage();
  return Result;
}

TArrayPdfRect TTranslator::Translate(const TYOLODetections& Detections) {
  if (!PdfView) throw ETranslatorError("PdfView is nil");
  BeginPage();
  FDetections = Detections;
  TArrayPdfRect result, queued;
  for (size_t i = 0; i < FDetections.size(); ++i) {
    const TYOLODetection& d = FDetections[i];
    // Formulas and figures are skipped, as are tables unless Table is set, and any region
    // IsValidBox rejects.
    if (d.ClassName == "isolate_formula" || d.ClassName == "figure" || (d.ClassName == "table" && !Table) ||
        !IsValidBox(i))
      continue;
    if (d.ClassName != "table") {
      // The detection's own text decides between kept and sent, while AddRegion reads the record's
      // text from the view.
      AddRegion(result, queued, d.X1, d.Y1, d.X2, d.Y2, IsValidText(d.Text));
      continue;
    }
    TArrayPdfRect cells;
    for (TTextRect& c : ExtractTableText(d))
      if (!txt::IsBlank(c.Text)) cells.push_back(std::move(c));
    // Tables are translated at once; their cells, blank ones dropped, all take the font size
    // measured over the whole table.
    TranslateCells(cells);
    const float tableFont = GetFontSize(d, TextIn(CeilRect(d.X1, d.Y1, d.X2, d.Y2)));
    for (TTextRect& cell : cells) {
      cell.FontSize = tableFont;
      result.push_back(std::move(cell));
    }
  }
  return FinishPage(std::move(result), std::move(queued));
}

TArrayPdfRect TTranslator::Translate(const TArrayPdfRect& Blocks, std::vector<size_t>* Order,
                                     const std::vector<std::vector<size_t>>& Tables) {
  if (!PdfView) throw ETranslatorError("PdfView is nil");
  BeginPage();
  // The table each block is a cell of, if any.
  std::vector<size_t> tableOf(Blocks.size(), Tables.size());
  for (size_t t = 0; t < Tables.size(); ++t)
    for (size_t k : Tables[t])
      if (k < Blocks.size()) tableOf[k] = t;
  TArrayPdfRect result, queued;
  // Each table's cells to send, and the blocks they come from.
  struct TTableCells {
    TArrayPdfRect Cells;
    std::vector<size_t> Blocks;
  };
  std::vector<TTableCells> tables(Tables.size());
  std::vector<size_t> kept, sent;
  for (size_t i = 0; i < Blocks.size(); ++i) {
    const TTextRect& b = Blocks[i];
    const bool send = IsValidText(b.Text);
    if (send && tableOf[i] < Tables.size()) {
      TTableCells& table = tables[tableOf[i]];
      // With Send true the record goes to the second list, which here is the table's own cell
      // list.
      AddRegion(table.Cells, table.Cells, b.Left, b.Top, b.Right, b.Bottom, true, &b.Text);
      table.Blocks.push_back(i);
      continue;
    }
    AddRegion(result, queued, b.Left, b.Top, b.Right, b.Bottom, send, &b.Text);
    (send ? sent : kept).push_back(i);
  }
  for (TTableCells& table : tables) {
    if (table.Cells.empty()) continue;
    TranslateCells(table.Cells);
    for (TTextRect& c : table.Cells) result.push_back(std::move(c));
    kept.insert(kept.end(), table.Blocks.begin(), table.Blocks.end());
  }
  // Order lists the source block of each result record: kept blocks, then table blocks, then sent
  // blocks. Blocks 0 (text), 1 (digits) and 2 (table text) give Order 1, 2, 0.
  if (Order) {
    *Order = std::move(kept);
    Order->insert(Order->end(), sent.begin(), sent.end());
  }
  return FinishPage(std::move(result), std::move(queued));
}

// The blocks become one-line paragraphs of one request. A paragraph count that differs from the
// block count gives nullopt, so that TranslateQueued asks each block on its own.
std::optional<std::vector<std::string>> TTranslator::TranslateBatch(const TArrayPdfRect& ArrayPdfRect,
                                                                    int StartIdx) {
  std::vector<std::string> lines;
  for (size_t k = static_cast<size_t>(std::max(StartIdx, 0)); k < ArrayPdfRect.size(); ++k)
    lines.push_back(OneLine(ArrayPdfRect[k].Text));
  const std::string request = JoinText(lines);
  std::string error;
  std::vector<std::string> list = SplitPageText(PageRequest(request, error));
  // Any transport failure marks the request as lost, so the per-block requests answer with its
  // error instead of waiting again; a service's refusal leaves the kind None.
  if (FPage.LastFailure != TFailureKind::None) FPage.WholeRequestLost = true;
  if (list.size() != lines.size()) return std::nullopt;
  UseReply(request);
  return list;
}

// ---- Tables -------------------------------------------------------------------

TArrayPdfRect TTranslator::ExtractTableText(const TYOLODetection& Detection) const {
  TArrayPdfRect cells;
  if (!PdfView) return cells;
  const TRect R = CeilRect(Detection.X1, Detection.Y1, Detection.X2, Detection.Y2);
  const int count = PdfView->GetCharacterCount();
  const int first = FirstCharIn(R);
  if (first < 0) return cells;
  long long last = -1;
  for (int i = first + 1; i < count; ++i) {
    TRect b = PdfView->GetCharacterRectangle(i);
    if (!PointIn(R, b.Left, b.Top)) {
      last = i;
      break;
    }
  }
  if (last < 0) last = first + static_cast<long long>(TextIn(R).size()) + 1;

  TTextRect cell;
  std::u16string cellText;
  auto flush = [&] {
    cell.Text = Utf16ToUtf8(cellText);
    cells.push_back(cell);
  };
  // Each break of IsSameColumn flushes the current cell, also one still empty. Translate drops
  // blank cells afterwards.
  for (long long i = first; i < last && i < count; ++i) {
    const int idx = static_cast<int>(i);
    const TRect b = PdfView->GetCharacterRectangle(idx);
    const char16_t c = PdfView->GetCharacter(idx);
    const int fs = CeilInt(PdfView->GetFontSize(idx));
    if (i > 0 && !IsSameColumn(PdfView->GetCharacterRectangle(idx - 1), b, PdfView->GetCharacter(idx - 1), c, fs,
                               cell.Left)) {
      if (IsLineBreak(c))
        while (i + 1 < count && !InContinuationSet(PdfView->GetCharacter(static_cast<int>(i + 1)))) ++i;
      flush();
      cell = TTextRect();
      cellText.clear();
      if (!IsLineBreak(c)) {
        cell.Left = b.Left;
        cell.Top = b.Top;
        cell.Right = b.Right;
        cell.Bottom = b.Bottom;
        cell.FontSize = static_cast<float>(fs);
        cell.Area = (static_cast<double>(b.Right) - b.Left) * fs;
        cellText = c;
      }
      continue;
    }
    // A zero Left or Top means unset, so the first character of a cell started by a line break
    // gives its corners.
    if (cell.Left == 0) cell.Left = b.Left;
    cell.Right = std::max<double>(cell.Right, b.Right);
    cell.Top = cell.Top == 0 ? b.Top : std::min<double>(cell.Top, b.Top);
    cell.Bottom = std::max<double>(cell.Bottom, b.Bottom);
    cellText += c;
    cell.FontSize = std::max(cell.FontSize, static_cast<float>(fs));
    // Area adds each character's width times the cell's font size when that is above 1, else times
    // the character's height.
    if (cell.FontSize > 1)
      cell.Area += (static_cast<double>(b.Right) - b.Left) * cell.FontSize;
    else
      cell.Area += (static_cast<double>(b.Right) - b.Left) * (static_cast<double>(b.Bottom) - b.Top);
  }
  if (!cellText.empty()) flush();
  return cells;
}

// Cells go in requests of as many as fit CellsRequestBytes, counting each line plus the 9 bytes of
// "<p></p>\r\n". The first cell of a request always goes in. With a limit of 100 and lines of 40
// bytes, 49 + 49 = 98 fit and the third would make 147, so two go per request.
void TTranslator::TranslateCells(TArrayPdfRect& Cells) {
  size_t from = 0;
  do {
    // The cells that go in this request: as many as fit its bytes.
    std::vector<std::string> lines;
    size_t bytes = 0, to = from;
    for (; to < Cells.size(); ++to) {
      std::string line = OneLine(Cells[to].Text);
      const size_t add = line.size() + std::string_view("<p></p>\r\n").size();
      if (to > from && bytes + add > CellsRequestBytes(TranslationEngine)) break;
      bytes += add;
      lines.push_back(std::move(line));
    }
    if (Waiting) Waiting(0, lines.size());
    const std::string request = JoinText(lines);
    std::string error;
    const std::vector<std::string> list = SplitPageText(PageRequest(request, error));
    if (FPage.LastFailure != TFailureKind::None) FPage.WholeRequestLost = true;
    if (list.size() == lines.size()) {
      UseReply(request);
      for (size_t k = 0; k < lines.size(); ++k) Cells[from + k].TargetText = list[k];
    } else {
      // Asked again one cell a request, unless the request was lost.
      if (!FPage.WholeRequestLost) ++FPage.CellsAskedAgain;
      for (size_t k = from; k < to; ++k) Cells[k].TargetText = TranslateBlock(txt::Trim(RemoveStx(TrimText(Cells[k].Text))));
    }
    // A lost request spares its own cells only.
    FPage.WholeRequestLost = false;
    from = to;
  } while (from < Cells.size());
}
