// Fixture for the service client tests: a fake service, and the cloud
// services' addresses all pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "support/fakeservice.h"

// Every cloud service at Base.
inline TEndpoints EndpointsAt(const std::string& base) {
  TEndpoints e;
  for (std::string* a : {&e.Google, &e.DeepLFree, &e.DeepLPro, &e.OpenAI, &e.Gemini, &e.Claude}) *a = base;
  return e;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints_ = EndpointsAt(fake_.Url());
    // One address without its final "/": the clients add it.
    endpoints_.DeepLPro.pop_back();
  }

  // Points every cloud endpoint at Base.
  void PointAt(const std::string& base) { endpoints_ = EndpointsAt(base); }

  // The request body re-serialised compactly, member order kept.
  static std::string Compact(const std::string& body) {
    return nlohmann::ordered_json::parse(body).dump();
  }

  static TFakeReply LLMAnswer(const std::string& Text) { return TFakeReply::LLMAnswer(Text); }

  TFakeService fake_;
  TEndpoints endpoints_;
};
