#pragma once
// Turns a device name as a user or the assistant typed it into a complete new device record:
// a built-in type or one of its aliases, or a plugin the scan found.

#include <optional>
#include <string_view>

#include "engine/model/param_map.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace engine {

struct EngineState;

struct NewDevice {
  model::Plugin record;  // a fresh id, every parameter present
  bool instrument = false;
};

// Caller holds the engine lock (the plugin host is asked for its list under it). Changes
// nothing. Given parameters are merged into a built-in device's defaults and ignored for a
// hosted plugin.
util::Result<NewDevice> builtin_plugin(const EngineState& state, std::string_view name,
                                       const std::optional<dsp::ParamMap>& params = std::nullopt);

}  // namespace engine
