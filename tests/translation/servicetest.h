// Fixture for the service client tests: a fake service and a Config.ini
// whose "Endpoints" point every cloud service at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "support/fakeservice.h"
#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "support/tempdir.h"

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ConfigIni;
    ini_ = std::make_unique<TIniFile>(dir_.File("Config.ini"));
    // One address without its final "/": the clients add it.
    std::string base = fake_.Url();
    for (const StrKey* k : {&cfg::EndpointGoogle, &cfg::EndpointDeepLFree, &cfg::EndpointOpenAI,
                            &cfg::EndpointGemini, &cfg::EndpointClaude})
      Write(*ini_, *k, base);
    Write(*ini_, cfg::EndpointDeepLPro, base.substr(0, base.size() - 1));
    ConfigIni = ini_.get();
  }
  void TearDown() override { ConfigIni = saved_; }

  // Points every cloud endpoint at Base.
  void PointAt(const std::string& base) {
    for (const StrKey* k : {&cfg::EndpointGoogle, &cfg::EndpointDeepLFree, &cfg::EndpointDeepLPro,
                            &cfg::EndpointOpenAI, &cfg::EndpointGemini, &cfg::EndpointClaude})
      Write(*ini_, *k, base);
  }

  // The request body re-serialised compactly, member order kept.
  static std::string Compact(const std::string& body) {
    return nlohmann::ordered_json::parse(body).dump();
  }

  static TFakeReply LLMAnswer(const std::string& Text) { return TFakeReply::LLMAnswer(Text); }

  TempDir dir_;
  TFakeService fake_;
  std::unique_ptr<TIniFile> ini_;
  TIniFile* saved_ = nullptr;
};
