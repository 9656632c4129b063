/*
 * Leaves out empty optional fields, so that a missing key rather than an empty string tells the
 * reader "not known".
 */
#include "engine/analytics_insight/crash_info.h"

#include <nlohmann/json.hpp>

namespace analytics::insight {

void CrashInfo::props(nlohmann::json& into) const {
  into["location"] = location;
  if (!in_app.empty()) into["in_app"] = in_app;
  if (!message.empty()) into["message"] = message;
  if (!thread.empty()) into["thread"] = thread;
  if (!frames.empty()) into["frames"] = frames;
}

}  // namespace analytics::insight
