#pragma once
// The error of every model request and every call to the cloud service.

#include <cstdint>
#include <string>

#include "engine/util/result.h"

namespace cloud {

struct SendError {
  std::string message;  // shown to the user as it stands
  // The HTTP status of the reply; 0 when none arrived or the call failed before sending;
  // 404 also for an identifier refused before sending; 499 for a job the user cancelled.
  uint16_t status = 0;
  bool model_unavailable = false;  // a caller with other candidate models tries the next
  bool operator==(const SendError&) const = default;
};

// A value or the SendError of a call that did not give one.
template <class T>
using Sent = util::Outcome<T, SendError>;

struct Done {};  // the value of a call that gives nothing but success

}  // namespace cloud
