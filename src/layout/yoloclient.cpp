#include "layout/yoloclient.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/globaltypes.h"
#include "core/numeric.h"
#include "translation/httpclient.h"
#include "core/settings.h"

namespace {

using Json = nlohmann::ordered_json;

double Number(const Json& obj, const char* name, double def = 0) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_number() ? it->get<double>() : def;
}

int32_t Integer(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_number() ? num::RoundHalfEven(it->get<double>()) : 0;
}

std::string String(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class EParse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

std::string LayoutServiceURL() {
  std::string base = Read(ConfigIni, cfg::DefaultEngine);
  return WithTrailingSlash(base) + "pdf_layout";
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

TYOLOResponse TYOLORestClient::ParseJsonResponse(const std::string& Text) {
  TYOLOResponse r;
  try {
    Json j = Json::parse(Text);
    if (!j.is_object()) return r;
    auto success = j.find("success");
    r.Success = success != j.end() && success->is_boolean() && success->get<bool>();
    r.Message = String(j, "message");
    r.ProcessingTime = Number(j, "processing_time");
    r.ImageWidth = Integer(j, "image_width");
    r.ImageHeight = Integer(j, "image_height");
    r.DetectionCount = Integer(j, "detection_count");
    auto list = j.find("detections");
    if (list != j.end() && list->is_array()) {
      for (const Json& e : *list) {
        if (!e.is_object()) throw EParse("a detection is not an object");
        TYOLODetection d;
        d.ClassName = String(e, "class_name");
        d.ClassId = Integer(e, "class_id");
        d.Confidence = Number(e, "confidence");
        d.X1 = Number(e, "x1");
        d.Y1 = Number(e, "y1");
        d.X2 = Number(e, "x2");
        d.Y2 = Number(e, "y2");
        d.CenterX = Number(e, "center_x");
        d.CenterY = Number(e, "center_y");
        d.Width = Number(e, "width");
        d.Height = Number(e, "height");
        r.Detections.push_back(std::move(d));
      }
    }
  } catch (const std::exception& e) {
    r.Success = false;
    r.Message = std::string("JSON 파싱 오류: ") + e.what();
  }
  return r;
}
