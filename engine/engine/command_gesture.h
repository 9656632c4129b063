#pragma once
// The gesture of a running command. A command's "gesture" (one drag, one paste of several
// clips) is its own: commands other threads run meanwhile never see it, so a drag stays one
// undo step while the window reads the engine each frame.

#include <optional>
#include <string>

namespace engine {

class Engine;

// The gesture of the command `engine` runs on this thread (the innermost), or null when it
// runs none here. This thread only.
const std::optional<std::string>* command_gesture(const Engine& engine) noexcept;

}  // namespace engine
