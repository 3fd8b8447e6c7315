#include "layout/yoloclient.h"

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "layout/yoloreply.h"
#include "translation/httpclient.h"

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string LayoutServiceURL(const std::string& DefaultEngine) {
  return WithTrailingSlash(DefaultEngine) + "pdf_layout";
}

std::string EncodeBase64(const std::vector<uint8_t>& Data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((Data.size() + 2) / 3 * 4);
  size_t i = 0;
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

void TYOLORestClient::SetWaitHook(const TWaitHook& Hook) { FHTTPClient->Hook = Hook; }

void TYOLORestClient::SetTimeout(int Value) {
  FTimeout = Value;
  FHTTPClient->ConnectTimeout = Value;
  FHTTPClient->IdleTimeout = Value;
  FHTTPClient->Deadline = 2 * Value;  // connecting, then sending and receiving
}

TYOLOResponse TYOLORestClient::AnalyzeImageStream(const std::vector<uint8_t>* ImageStream, int32_t ImgSize,
                                                  double Confidence) {
  if (!ImageStream || ImageStream->empty()) {
    TYOLOResponse r;
    r.Message = "이미지 스트림이 비어있습니다.";
    return r;
  }
  return AnalyzeImageBase64(EncodeBase64(*ImageStream), ImgSize, Confidence);
}

TYOLOResponse TYOLORestClient::AnalyzeImageBase64(const std::string& Base64Image, int32_t ImgSize,
                                                  double Confidence) {
  TYOLOResponse result;
  try {
    Json body;
    body["image"] = Base64Image;
    body["imgsz"] = ImgSize;
    body["confidence"] = Confidence;
    FHTTPClient->Headers.clear();
    FHTTPClient->Headers.push_back("Content-Type: application/json");
    FHTTPClient->Headers.push_back("Accept: application/json");
    THttpResponse reply =
        FHTTPClient->Post(FBaseURL, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (reply.Status == 200) return ParseJsonResponse(reply.Body);
    result.Message = "HTTP 오류: " + std::to_string(reply.Status) + " - " + reply.StatusText;
  } catch (const std::exception& e) {
    result.Message = e.what();
  }
  return result;
}

TYOLOResponse TYOLORestClient::ParseJsonResponse(const std::string& Text) { return ParseYoloReply(Text); }
