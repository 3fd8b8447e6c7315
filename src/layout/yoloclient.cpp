/*
 * Sends a page image to the layout detection service and maps the regions it returns back onto the
 * page. AnalyzePageLayout encodes the image as JPEG and creates a TYOLORestClient for that one
 * request. The client Base64-encodes the image into a JSON body with the detection size and
 * confidence, then posts it while the wait hook runs. A status 200 reply goes to ParseYoloReply;
 * any other status, or an exception, becomes a response carrying only a message. Regions detected
 * on a scaled-down image are finally scaled up to full-page pixels.
 */
#include "layout/yoloclient.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QImage>

#include "core/settings.h"
#include "layout/yoloreply.h"
#include "platform/jpegencoder.h"
#include "translation/httpclient.h"

namespace {

using Json = nlohmann::ordered_json;

// The image size the service is asked to detect at, and the JPEG quality
// of the page image.
constexpr int LayoutImageSize = 1024;
constexpr int PageJpegQuality = 100;

}  // namespace

std::string LayoutServiceURL(const std::string& DefaultEngine) {
  return WithTrailingSlash(DefaultEngine) + "pdf_layout";
}

// Each 3-byte group becomes a 24-bit value, read as four 6-bit indices into the alphabet. A 1-byte
// tail gives two characters plus "==", and a 2-byte tail gives three plus "=". Example: 4 bytes
// give one group (4 characters) and a 1-byte tail (2 characters and "=="), 8 in all, which matches
// the reserve of (4+2)/3*4 = 8.
std::string EncodeBase64(const std::vector<uint8_t>& Data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((Data.size() + 2) / 3 * 4);
  size_t i = 0;
  // The test i + 2 < size runs only while a full group remains; empty input skips every branch and
  // returns an empty string.
  for (; i + 2 < Data.size(); i += 3) {
    uint32_t v = (Data[i] << 16) | (Data[i + 1] << 8) | Data[i + 2];
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  if (i + 1 == Data.size()) {
    uint32_t v = Data[i] << 16;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == Data.size()) {
    uint32_t v = (Data[i] << 16) | (Data[i + 1] << 8);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

TYOLORestClient::TYOLORestClient(const std::string& BaseURL)
    : FBaseURL(BaseURL), FHTTPClient(std::make_unique<THttpClient>()) {
  SetTimeout(30000);
}

TYOLORestClient::~TYOLORestClient() = default;

// Connect and idle time-outs both take the value; the whole request may take twice as long, so
// 30000 ms gives a 60000 ms deadline.
void TYOLORestClient::SetTimeout(int Value) {
  FTimeout = Value;
  FHTTPClient->ConnectTimeout = Value;
  FHTTPClient->IdleTimeout = Value;
  FHTTPClient->Deadline = 2 * Value;  // connecting, then sending and receiving
}

TYOLOResponse TYOLORestClient::AnalyzeImageStream(const std::vector<uint8_t>* ImageStream, int32_t ImgSize,
                                                  double Confidence, const TWaitHook& Hook) {
  // Nothing is sent here; the response carries only this message.
  if (!ImageStream || ImageStream->empty()) {
    TYOLOResponse r;
    r.Message = "이미지 스트림이 비어있습니다.";
    return r;
  }
  return AnalyzeImageBase64(EncodeBase64(*ImageStream), ImgSize, Confidence, Hook);
}

TYOLOResponse TYOLORestClient::AnalyzeImageBase64(const std::string& Base64Image, int32_t ImgSize,
                                                  double Confidence, const TWaitHook& Hook) {
  TYOLOResponse result;
  try {
    Json body;
    body["image"] = Base64Image;
    body["imgsz"] = ImgSize;
    body["confidence"] = Confidence;
    // Headers are reset on each call so that repeated requests on one client do not pile up
    // duplicate headers.
    FHTTPClient->Headers.clear();
    FHTTPClient->Headers.push_back("Content-Type: application/json");
    FHTTPClient->Headers.push_back("Accept: application/json");
    THttpResponse reply =
        FHTTPClient->Post(FBaseURL, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), Hook);
    // Only status 200 is parsed; after that, the parser's own Success and Message decide the
    // outcome.
    if (reply.Status == 200) return ParseJsonResponse(reply.Body);
    result.Message = "HTTP 오류: " + std::to_string(reply.Status) + " - " + reply.StatusText;
  } catch (const std::exception& e) {
    result.Message = e.what();
  }
  return result;
}

TYOLOResponse TYOLORestClient::ParseJsonResponse(const std::string& Text) { return ParseYoloReply(Text); }

TYOLODetections AnalyzePageLayout(const QImage& Image, const TImageSize& Size, const std::string& URL,
                                  double Confidence, const TWaitHook& Hook) {
  // A null image sends no request and yields no regions.
  if (Image.isNull()) return {};
  std::vector<uint8_t> stream;
  {
    const QByteArray jpeg = EncodeJpeg(Image, PageJpegQuality);
    stream.assign(jpeg.begin(), jpeg.end());
  }
  TYOLORestClient client(URL);
  TYOLOResponse response = client.AnalyzeImageStream(&stream, LayoutImageSize, Confidence, Hook);
  // A cancel that arrives after the reply still discards its regions.
  if (!response.Success || Hook.IsCancelled()) return {};
  // Every coordinate is scaled, centres and sizes included, so a region stays consistent with its
  // corners.
  if (Size.Scaled()) {
    for (TYOLODetection& d : response.Detections) {
      d.X1 = Size.FullX(d.X1);
      d.X2 = Size.FullX(d.X2);
      d.CenterX = Size.FullX(d.CenterX);
      d.Width = Size.FullX(d.Width);
      d.Y1 = Size.FullY(d.Y1);
      d.Y2 = Size.FullY(d.Y2);
      d.CenterY = Size.FullY(d.CenterY);
      d.Height = Size.FullY(d.Height);
    }
  }
  return std::move(response.Detections);
}
