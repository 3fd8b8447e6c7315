#include "server/serverstartup.h"

std::string SetupScriptFor(const std::string& device) {
  if (device == "cpu") return "setup.sh";
  if (device == "gpu") return "setup_gpu.sh";
  return "setup_api.sh";
}

TServerStep DecideServerStep(const TServerFacts& facts, const std::function<bool(int)>& portAnswering) {
  if (facts.NoServer || facts.Port < 1) return TServerStep::Nothing;
  // A server this run started may still be loading: it is not started twice.
  if (facts.OwnServerRunning) return TServerStep::Nothing;
  if (!facts.RunScriptExists) return TServerStep::AskInstall;
  if (portAnswering && portAnswering(facts.Port)) return TServerStep::Nothing;
  return facts.RunServer ? TServerStep::Start : TServerStep::AskStart;
}
