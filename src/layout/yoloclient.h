// Client of the page-layout detection service of the local translation
// server: posts a page image and reads back the regions it found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/pageimage.h"
#include "core/yolotypes.h"
#include "translation/httpclient.h"

class QImage;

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

  // ImageStream holds a JPEG image; null or empty sends nothing. Never raises:
  // every failure comes back as Success false with a Message. Hook runs
  // while the request waits (the window's pump and Cancel).
  TYOLOResponse AnalyzeImageStream(const std::vector<uint8_t>* ImageStream, int32_t ImgSize, double Confidence,
                                   const TWaitHook& Hook);
  TYOLOResponse AnalyzeImageBase64(const std::string& Base64Image, int32_t ImgSize, double Confidence,
                                   const TWaitHook& Hook);
  static TYOLOResponse ParseJsonResponse(const std::string& Text);

 private:
  std::string FBaseURL;
  int FTimeout = 30000;
  std::unique_ptr<THttpClient> FHTTPClient;
};

// The one way a page goes to the layout service, for the page build and the
// OCR alike: Image (the page as Size says: at full size, or scaled down to
// the render budget) as JPEG, the request, and the regions found mapped
// back to pixels of the page at full size (Size.FullWidth x
// Size.FullHeight). Hook runs while the request waits. No regions when the
// request fails or is cancelled, or the service finds none.
TYOLODetections AnalyzePageLayout(const QImage& Image, const TImageSize& Size, const std::string& URL,
                                  double Confidence, const TWaitHook& Hook);

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks).
std::string EncodeBase64(const std::vector<uint8_t>& Data);
