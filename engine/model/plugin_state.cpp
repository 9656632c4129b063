/*
 * Replaces the state of devices whose id matches, checking each track's instrument and chain and
 * then the master chain; the walk goes on after a match, and an unknown id changes nothing.
 */
#include "engine/model/plugin_state.h"

#include <string>

#include "engine/model/project.h"

namespace model {

void set_plugin_state(Project& project, std::string_view device_id, std::string_view text) {
  const auto set = [&](Plugin& device) {
    if (device.id == device_id) device.state = std::string(text);
  };
  for (Track& track : project.tracks) {
    if (track.instrument) set(*track.instrument);
    for (Plugin& device : track.chain) set(device);
  }
  for (Plugin& device : project.master.chain) set(device);
}

}  // namespace model
