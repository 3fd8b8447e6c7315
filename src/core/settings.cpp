/*
 * Reads the endpoint base addresses and one translation engine's settings from an INI store that
 * may be null, falling back to the cfg defaults key by key. ReadEngineSettings calls
 * ReadEndpoints, which calls EndpointBase once per service, so every engine result carries all six
 * service addresses.
 */
#include "core/settings.h"

#include "core/globaltypes.h"

TIniFile* ConfigIni = nullptr;
TIniFile* ModelsIni = nullptr;

std::string WithTrailingSlash(const std::string& base) {
  // An empty base stays empty rather than becoming "/".
  if (base.empty() || base.back() == '/') return base;
  return base + "/";
}

std::string EndpointBase(const TIniFile* ini, const StrKey& k) {
  std::string v = ini ? Read(*ini, k) : std::string(k.Default);
  // A key that is present but blank also falls back to the default, so no service is left without
  // an address.
  if (v.empty()) v = k.Default;
  return WithTrailingSlash(v);
}

TEndpoints ReadEndpoints(const TIniFile* ini) {
  TEndpoints e;
  e.Google = EndpointBase(ini, cfg::EndpointGoogle);
  e.DeepLFree = EndpointBase(ini, cfg::EndpointDeepLFree);
  e.DeepLPro = EndpointBase(ini, cfg::EndpointDeepLPro);
  e.OpenAI = EndpointBase(ini, cfg::EndpointOpenAI);
  e.Gemini = EndpointBase(ini, cfg::EndpointGemini);
  e.Claude = EndpointBase(ini, cfg::EndpointClaude);
  return e;
}

TEngineInfo ReadEngineSettings(const TIniFile* ini, TTranslationEngine engine) {
  TEngineInfo info;
  info.Engine = engine;
  info.Endpoints = ReadEndpoints(ini);
  // Only the chosen engine's keys are read. Google uses just the endpoints, and an engine value
  // with no case leaves every field at its default.
  switch (engine) {
    case teDefault:
      info.Server = Read(ini, cfg::DefaultEngine);
      info.Glossary = Read(ini, cfg::Glossary);
      break;
    case teGoogle:
      break;
    case teDeepL:
      info.APIKey = Read(ini, cfg::DeepLAPIKey);
      info.DeepLPro = Read(ini, cfg::DeepLPro);
      break;
    case teOpenAI:
      info.APIKey = Read(ini, cfg::OpenAIAPIKey);
      info.Model = Read(ini, cfg::OpenAIModel);
      break;
    case teGemini:
      info.APIKey = Read(ini, cfg::Gemini);
      info.Model = Read(ini, cfg::GeminiModel);
      break;
    case teClaude:
      info.APIKey = Read(ini, cfg::Claude);
      info.Model = Read(ini, cfg::ClaudeModel);
      break;
    case teOllama:
      info.Server = Read(ini, cfg::Ollama);
      info.Model = Read(ini, cfg::OllamaModel);
      break;
  }
  return info;
}
