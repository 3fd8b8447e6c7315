// The layout detection service's answer over arbitrary reply bodies: the
// reader never raises, a failed read keeps no success, and every region it
// gives back came from an object of the reply.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "layout/yoloreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const TYOLOResponse r = ParseYoloReply(body);
  const bool faulted = r.Message.rfind("JSON 파싱 오류: ", 0) == 0;
  if (faulted && r.Success) std::abort();
  if (!r.Detections.empty() && body.find('{') == std::string::npos) std::abort();
  for (const TYOLODetection& d : r.Detections)
    if (!d.Text.empty() || !d.TargetText.empty()) std::abort();
  return 0;
}
