#pragma once
// A device of the snapshot as it sounds at a moment: what the inspector shows while a song
// plays over automation. Pure; main thread.

#include <optional>
#include <string_view>

#include "engine/model/plugin.h"

namespace model {
struct Project;
}

namespace app::app {

// The device `device_id` on `target` ("master": the master chain; a track id: its chain, then
// its instrument, then its MIDI effect), copied, each parameter that a read-enabled lane of the
// target automates taking the lane's value at `time` (seconds). None when the target holds no
// such device.
std::optional<model::Plugin> find_device(const model::Project& project, std::string_view target,
                                         std::string_view device_id, double time);

}  // namespace app::app
