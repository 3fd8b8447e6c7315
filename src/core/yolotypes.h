// The regions found by the page-layout detection service, as the layout
// client returns them and the translator and page writers read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One region, in pixels of the submitted page image (y downwards).
struct TYOLODetection {
  std::string ClassName;  // "plain text", "figure", "table", ...
  int32_t ClassId = 0;
  double Confidence = 0;
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
  double CenterX = 0;
  double CenterY = 0;
  double Width = 0;
  double Height = 0;
  std::string Text;        // the page text inside the box, filled by the requester
  std::string TargetText;  // translation slot
};
using TYOLODetections = std::vector<TYOLODetection>;

// The result of one detection request.
struct TYOLOResponse {
  bool Success = false;
  std::string Message;
  double ProcessingTime = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t DetectionCount = 0;
  TYOLODetections Detections;
};
