/*
 * Reads the layout service's JSON reply into a TYOLOResponse. Top-level members are read
 * leniently: a missing or mistyped member gives 0 or an empty string. A detection's members go
 * through Present, which throws EParse when a member has the wrong type. That exception, like any
 * parse error from the JSON library, is caught in ParseYoloReply and becomes Success false, with
 * the error text appended to the message.
 */
#include "layout/yoloreply.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/numeric.h"

namespace {

using Json = nlohmann::ordered_json;

class EParse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A top-level member: the default when missing or of another type.
double Number(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_number() ? it->get<double>() : 0;
}

// Rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4.
int32_t Integer(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_number() ? num::RoundHalfEven(it->get<double>()) : 0;
}

std::string String(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member of a detection: the default when missing, a fault when it is
// there with another type.
const Json* Present(const Json& obj, const char* name, bool (Json::*is)() const noexcept, const char* type) {
  // Returns null when the member is absent, or a pointer into obj when its type passes the check
  // `is`; JSON null fails every check used here.
  auto it = obj.find(name);
  if (it == obj.end()) return nullptr;
  if (!((*it).*is)())
    throw EParse(std::string("a detection's \"") + name + "\" is " + it->type_name() + ", not " + type);
  return &*it;
}

double DetectionNumber(const Json& obj, const char* name) {
  const Json* v = Present(obj, name, &Json::is_number, "a number");
  return v ? v->get<double>() : 0;
}

}  // namespace

TYOLOResponse ParseYoloReply(const std::string& Text) {
  TYOLOResponse r;
  try {
    Json j = Json::parse(Text);
    // A reply that parses but is no object, such as an array, returns the defaults without any
    // message.
    if (!j.is_object()) return r;
    auto success = j.find("success");
    // Only a JSON boolean true counts; "true" as a string or the number 1 leaves Success false.
    r.Success = success != j.end() && success->is_boolean() && success->get<bool>();
    r.Message = String(j, "message");
    r.ProcessingTime = Number(j, "processing_time");
    r.ImageWidth = Integer(j, "image_width");
    r.ImageHeight = Integer(j, "image_height");
    r.DetectionCount = Integer(j, "detection_count");
    auto list = j.find("detections");
    if (list != j.end() && list->is_array()) {
      for (const Json& e : *list) {
        // A single non-object entry makes the whole reply unreadable.
        if (!e.is_object()) throw EParse("a detection is not an object");
        TYOLODetection d;
        if (const Json* name = Present(e, "class_name", &Json::is_string, "a string"))
          d.ClassName = name->get<std::string>();
        if (const Json* id = Present(e, "class_id", &Json::is_number, "a number"))
          d.ClassId = num::RoundHalfEven(id->get<double>());
        d.Confidence = DetectionNumber(e, "confidence");
        d.X1 = DetectionNumber(e, "x1");
        d.Y1 = DetectionNumber(e, "y1");
        d.X2 = DetectionNumber(e, "x2");
        d.Y2 = DetectionNumber(e, "y2");
        d.CenterX = DetectionNumber(e, "center_x");
        d.CenterY = DetectionNumber(e, "center_y");
        d.Width = DetectionNumber(e, "width");
        d.Height = DetectionNumber(e, "height");
        r.Detections.push_back(std::move(d));
      }
    }
  } catch (const std::exception& e) {
    r.Success = false;
    r.Message = std::string("JSON 파싱 오류: ") + e.what();
  }
  return r;
}
