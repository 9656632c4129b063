#pragma once
// The control MIDI learn waits for a controller for. The control's menu sets it (a device's
// parameter in the inspector, or a track's own control in the headers and the strips); the
// learn step clears it once the engine has stopped learning. Main thread only.

#include <memory>
#include <optional>
#include <string>

namespace app::views {

struct LearnShared {
  // Track id, device id (empty for the track's own control) and parameter name.
  struct Target {
    std::string track, device, param;
    // Set once the engine has answered the "midi_learn" that armed the control (none: nothing
    // was sent). Until then a reading of the engine's learn state may come from before that
    // command ran, and its "not learning" ends nothing.
    std::shared_ptr<bool> answered;
  };
  std::optional<Target> target;
};

}  // namespace app::views
