// Small helpers shared by the service clients.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "translation/httpclient.h"
#include "translation/replyparse.h"
#include "translation/restclient.h"

using OrderedJson = nlohmann::ordered_json;

namespace svc {

// JSON text of a request; invalid UTF-8 in page text is replaced, not thrown.
inline std::string Dump(const OrderedJson& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A client for one request: the caller's limits where it sets them, else
// the given deadline and the size limit of translation replies. Clears the
// failure kind the call reports.
inline void Prepare(THttpClient& client, TServiceCall* call, int deadlineMs) {
  client.Deadline = call && call->DeadlineMs > 0 ? call->DeadlineMs : deadlineMs;
  client.MaxReplyBytes = call && call->MaxReplyBytes > 0 ? call->MaxReplyBytes : MaxTranslationReplyBytes;
  if (call) call->Failure = TFailureKind::None;
}

// What the request's wait runs: the call's hook, or nothing without a call.
inline const TWaitHook& Hook(const TServiceCall* call) { return call ? call->Hook : NoWaitHook; }

// Records on the call how the connection failed.
inline void NoteFailure(TServiceCall* call, const ESocketError& e) {
  if (!call) return;
  if (dynamic_cast<const ERequestCancelled*>(&e))
    call->Failure = TFailureKind::Cancelled;
  else if (dynamic_cast<const ETimeoutError*>(&e))
    call->Failure = TFailureKind::TimedOut;
  else
    call->Failure = TFailureKind::Unreachable;
}

// A client's message for a failed connection; a time-out says so after it.
inline std::string SocketMessage(const std::string& message, const ESocketError& e) {
  if (!dynamic_cast<const ETimeoutError*>(&e)) return message;
  return message + " (" + e.what() + ")";
}

}  // namespace svc
