// Shortens, for a test's scope, how long new HTTP clients go on sending a
// request again after refusals (429, 503), so that a refusal the test
// scripts as final ends the request at once.
#pragma once

#include "translation/httpclient.h"

class TShortRateLimitWait {
 public:
  explicit TShortRateLimitWait(int Ms = 200) : FBefore(RateLimitWaitMsForNewClients()) {
    SetRateLimitWaitMsForNewClients(Ms);
  }
  ~TShortRateLimitWait() { SetRateLimitWaitMsForNewClients(FBefore); }
  TShortRateLimitWait(const TShortRateLimitWait&) = delete;
  TShortRateLimitWait& operator=(const TShortRateLimitWait&) = delete;

 private:
  int FBefore;
};
