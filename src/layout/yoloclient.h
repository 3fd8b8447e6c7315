// Client of the page-layout detection service of the local translation
// server: posts a page image and reads back the regions it found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/yolotypes.h"
#include "translation/httpclient.h"

// The detection endpoint: the local server's address (the "DefaultEngine"
// setting) followed by "pdf_layout".
std::string LayoutServiceURL(const std::string& DefaultEngine);

class TYOLORestClient {
 public:
  // Connect and read/write time-outs of 30000 ms each.
  explicit TYOLORestClient(const std::string& BaseURL);
  virtual ~TYOLORestClient();
  TYOLORestClient(const TYOLORestClient&) = delete;
  TYOLORestClient& operator=(const TYOLORestClient&) = delete;

  const std::string& BaseURL() const { return FBaseURL; }
  void SetBaseURL(const std::string& Value) { FBaseURL = Value; }
  int Timeout() const { return FTimeout; }
  void SetTimeout(int Value);
  // Run while the request waits (the window's pump and Cancel).
  void SetWaitHook(const TWaitHook& Hook);

  // ImageStream holds a JPEG image; null or empty sends nothing. Never raises:
  // every failure comes back as Success false with a Message.
  TYOLOResponse AnalyzeImageStream(const std::vector<uint8_t>* ImageStream, int32_t ImgSize, double Confidence);
  TYOLOResponse AnalyzeImageBase64(const std::string& Base64Image, int32_t ImgSize, double Confidence);
  static TYOLOResponse ParseJsonResponse(const std::string& Text);

 private:
  std::string FBaseURL;
  int FTimeout = 30000;
  std::unique_ptr<THttpClient> FHTTPClient;
};

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks).
std::string EncodeBase64(const std::vector<uint8_t>& Data);
