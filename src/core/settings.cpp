#include "settings.h"

#include "globaltypes.h"

TIniFile* ConfigIni = nullptr;
TIniFile* ModelsIni = nullptr;

std::string WithTrailingSlash(const std::string& base) {
  if (base.empty() || base.back() == '/') return base;
  return base + "/";
}

std::string EndpointBase(const TIniFile* ini, const StrKey& k) {
  std::string v = ini ? Read(*ini, k) : std::string(k.Default);
  if (v.empty()) v = k.Default;
  return WithTrailingSlash(v);
}
