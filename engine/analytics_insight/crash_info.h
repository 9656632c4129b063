#pragma once
// What the program keeps of one fault of its own code, and the properties of the "crash" event
// built from it. Every text is bounded and cleaned (engine/analytics_insight/crash_text.h);
// an empty field means "not known".

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace analytics::insight {

struct CrashInfo {
  std::string location;  // path tail ":" line; never empty
  std::string in_app;    // the nearest function of the program's own code, or empty
  std::string message;   // cleaned: at most 160 printable ASCII characters
  std::string thread;    // "main", a "tembrix-" thread name, or "other"
  std::string frames;    // up to 16 "+0x<hex>" offsets into the executable, space-separated

  // "location" always; "in_app", "message", "thread", "frames" when not empty.
  void props(nlohmann::json& into) const;
  bool operator==(const CrashInfo&) const = default;
};

}  // namespace analytics::insight
