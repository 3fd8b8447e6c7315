/*
 * Checks the layout-analysis client against a fake HTTP service. AnalyzeImageStream posts the
 * image, base64-encoded, in a JSON body together with the size and confidence, and reads the reply
 * into a response holding a list of detections. ParseJsonResponse is also called directly on raw
 * reply text, to pin down which reply shapes count as success and which give a parse-error
 * message. The remaining tests cover an HTTP error status, a null or empty stream (no request is
 * sent), an unreachable port, and the padding and alphabet of EncodeBase64.
 */
#include "layout/yoloclient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fakeservice.h"

using Json = nlohmann::ordered_json;

TEST(YOLORestClient, PostsTheImageAndReadsTheRegions) {
  TFakeService fake;
  fake.Reply(TFakeReply::Json(R"({"success":true,"message":"ok","processing_time":0.25,"image_width":816.5,
      "image_height":817.5,"detection_count":7,"detections":[
      {"class_name":"plain text","class_id":1,"confidence":0.9,"x1":1.5,"y1":2,"x2":100,"y2":50,
       "center_x":50.75,"center_y":26,"width":98.5,"height":48},
      {"class_name":"figure","x1":3}]})"));
  TYOLORestClient client(fake.Url() + "pdf_layout");
  EXPECT_EQ(client.Timeout(), 30000);
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  TYOLOResponse r = client.AnalyzeImageStream(&jpeg, 1024, 0.4, NoWaitHook);

  TRecordedRequest req = fake.Last();
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Path, "/pdf_layout");
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.Header("Accept"), "application/json");
  // Parsing and dumping evens out the whitespace, but ordered_json keeps member order, so the
  // order image, imgsz, confidence is checked too. "/9j/4AA=" is the base64 of the five bytes
  // above.
  EXPECT_EQ(Json::parse(req.Body).dump(), R"({"image":"/9j/4AA=","imgsz":1024,"confidence":0.4})");

  EXPECT_TRUE(r.Success);
  EXPECT_EQ(r.Message, "ok");
  EXPECT_DOUBLE_EQ(r.ProcessingTime, 0.25);
  // The 816.5 sent rounds to 816 and 817.5 rounds to 818: ties go to the even integer.
  EXPECT_EQ(r.ImageWidth, 816);   // halves go to the even neighbour
  EXPECT_EQ(r.ImageHeight, 818);
  // The count is copied from "detection_count", not from the two-element array.
  EXPECT_EQ(r.DetectionCount, 7);  // taken as sent
  ASSERT_EQ(r.Detections.size(), 2u);
  const TYOLODetection& d = r.Detections[0];
  EXPECT_EQ(d.ClassName, "plain text");
  EXPECT_EQ(d.ClassId, 1);
  EXPECT_DOUBLE_EQ(d.Confidence, 0.9);
  EXPECT_DOUBLE_EQ(d.X1, 1.5);
  EXPECT_DOUBLE_EQ(d.Y2, 50);
  EXPECT_DOUBLE_EQ(d.CenterX, 50.75);
  EXPECT_DOUBLE_EQ(d.Width, 98.5);
  EXPECT_DOUBLE_EQ(d.Height, 48);
  EXPECT_EQ(d.Text, "");
  EXPECT_EQ(r.Detections[1].ClassName, "figure");
  EXPECT_DOUBLE_EQ(r.Detections[1].X1, 3);
  // The second detection sends only class_name and x1, so its absent coordinates read as zero.
  EXPECT_DOUBLE_EQ(r.Detections[1].X2, 0);  // missing member
}

// Each case gives the raw reply, the expected Success, a prefix the Message must start with, and
// how many detections are kept. "success" must be the JSON boolean true. A non-array "detections"
// gives none and is still a success. A non-object element fails the parse but keeps the one
// detection read before it.
TEST(YOLORestClient, ReplyParsing) {
  struct Case {
    const char* reply;
    bool success;
    const char* message;  // prefix
    size_t detections;
  } cases[] = {
      {R"({"success":true,"detections":[]})", true, "", 0},
      {R"({"success":true,"detection_count":3})", true, "", 0},
      {R"({"success":"true","message":"no"})", false, "no", 0},
      {R"({"success":1})", false, "", 0},
      {R"({"success":false,"message":"model not loaded"})", false, "model not loaded", 0},
      {R"({"success":true,"detections":"none"})", true, "", 0},
      {R"([1,2])", false, "", 0},
      {R"({"success":true,"detections":[{"x1":1},5,{"x1":2}]})", false, "JSON 파싱 오류: ", 1},
      {"{\"success\":true", false, "JSON 파싱 오류: ", 0},
      {"", false, "JSON 파싱 오류: ", 0},
      {R"({"success":true,"image_width":1e300,"image_height":-1e300})", true, "", 0},
      // A region whose members are there with another type is no region:
      // the reply is unusable as a whole (the page is then grouped instead).
      {R"({"success":true,"detections":[{"class_name":"figure","x1":null,"y1":0,"x2":5,"y2":5}]})", false,
       "JSON 파싱 오류: a detection's \"x1\" is null, not a number", 0},
      {R"({"success":true,"detections":[{"class_name":"plain text","y2":"40"}]})", false, "JSON 파싱 오류: ", 0},
      {R"({"success":true,"detections":[{"class_name":7,"x1":1}]})", false, "JSON 파싱 오류: ", 0},
      {R"({"success":true,"detections":[{"class_name":"table","class_id":{}}]})", false, "JSON 파싱 오류: ", 0},
  };
  for (const auto& c : cases) {
    TYOLOResponse r = TYOLORestClient::ParseJsonResponse(c.reply);
    EXPECT_EQ(r.Success, c.success) << c.reply;
    EXPECT_EQ(r.Message.rfind(c.message, 0), 0u) << c.reply << " -> " << r.Message;
    if (std::string(c.message).empty()) {
      EXPECT_EQ(r.Message, "") << c.reply;
    }
    EXPECT_EQ(r.Detections.size(), c.detections) << c.reply;
  }
}

TEST(YOLORestClient, Failures) {
  TFakeService fake;
  // The body is a valid success with one detection, yet no detection is returned: a 500 status
  // alone decides the result.
  fake.Reply(TFakeReply::Json(R"({"success":true,"detections":[{"x1":1}]})", 500, "Internal Server Error"));
  TYOLORestClient client(fake.Url() + "pdf_layout");
  std::vector<uint8_t> jpeg = {1, 2, 3};
  TYOLOResponse r = client.AnalyzeImageStream(&jpeg, 1024, 0.25, NoWaitHook);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Message, "HTTP 오류: 500 - Internal Server Error");
  EXPECT_TRUE(r.Detections.empty());

  const std::vector<uint8_t> empty;
  for (const std::vector<uint8_t>* stream : {static_cast<const std::vector<uint8_t>*>(nullptr), &empty}) {
    r = client.AnalyzeImageStream(stream, 1024, 0.25, NoWaitHook);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, "이미지 스트림이 비어있습니다.");
  }
  EXPECT_EQ(fake.RequestCount(), 1u);

  // Nothing listens on this port, so the connection fails. Only a non-empty message is required,
  // since its wording is left unchecked.
  TYOLORestClient down(TFakeService::ClosedPortUrl() + "pdf_layout");
  r = down.AnalyzeImageStream(&jpeg, 1024, 0.25, NoWaitHook);
  EXPECT_FALSE(r.Success);
  EXPECT_FALSE(r.Message.empty());
}

// Inputs of one, two and three bytes end with two, one and no '=' respectively. The bytes 0xFB
// 0xFF check the '+' and '/' characters.
TEST(YOLORestClient, Base64) {
  EXPECT_EQ(EncodeBase64({}), "");
  EXPECT_EQ(EncodeBase64({'f'}), "Zg==");
  EXPECT_EQ(EncodeBase64({'f', 'o'}), "Zm8=");
  EXPECT_EQ(EncodeBase64({'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(EncodeBase64({0xFB, 0xFF}), "+/8=");
}
