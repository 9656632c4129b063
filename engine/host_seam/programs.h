#pragma once
// Two services of the plugin kinds beside the engine's plugin interfaces: a loaded plugin's
// factory programs, and the preset lab's opener that a plugin host hands out. Each is an
// interface of its own that a plugin or host implements when it has the service, reached by
// a cast, so the widely included plugin_host.h stays as it is. Command threads; never the
// audio thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/util/result.h"

namespace presets {
class PresetHost;
}

namespace engine {

// The factory programs: the current one (-1 for none) and their names.
struct ExtPrograms {
  std::int32_t current = -1;
  std::vector<std::string> names;
};

class ExtProgramList {
 public:
  virtual ~ExtProgramList() = default;
  virtual util::Result<ExtPrograms> programs() = 0;
  virtual util::Status set_program(std::uint32_t index) = 0;
};

// The plugin's program list; none for a plugin kind without one.
inline std::shared_ptr<ExtProgramList> programs_of(const std::shared_ptr<ExtPlugin>& plugin) {
  return std::dynamic_pointer_cast<ExtProgramList>(plugin);
}

// A plugin host that hands out the preset lab's opener of its plugins.
class PresetSource {
 public:
  virtual ~PresetSource() = default;
  // None when the host has no lab.
  virtual std::shared_ptr<presets::PresetHost> preset_host() = 0;
};

// The preset lab's opener of a plugin host; none when the host has no lab.
inline std::shared_ptr<presets::PresetHost> preset_host_of(PluginHost* host) {
  auto* source = dynamic_cast<PresetSource*>(host);
  return source != nullptr ? source->preset_host() : nullptr;
}

}  // namespace engine
