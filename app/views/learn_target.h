#pragma once
// The control MIDI learn waits for a controller for. The control's menu sets it (a device's
// parameter in the inspector, or a track's own control in the headers and the strips); the
// learn step clears it once the engine has stopped learning. Main thread only.

#include <optional>
#include <string>

namespace app::views {

struct LearnShared {
  // Track id, device id (empty for the track's own control) and parameter name.
  struct Target {
    std::string track, device, param;
  };
  std::optional<Target> target;
};

}  // namespace app::views
