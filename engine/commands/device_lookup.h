#pragma once
// Finding devices, chains and clips in the project the way the commands name them, and
// making new device records from a type text. Callers hold the engine lock.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/param_map.h"
#include "engine/model/project.h"
#include "engine/util/result.h"

namespace engine {

struct EngineState;

// A new device record (fresh "fx" id) and whether it is an instrument: a built-in type or
// alias (lower-cased first) with `params` merged into its defaults, else a scanned hosted
// plugin found by uid, name ignoring case, then a name containing the text.
util::Result<std::pair<model::Plugin, bool>> builtin_plugin(const EngineState& state, std::string_view type,
                                                            const dsp::ParamMap& params = {});

// A copy of the device `text` names on a target ("master", or a track by id or name):
// "instrument", an id, else a type or name ignoring case.
util::Result<model::Plugin> plugin_on(const model::Project& project, std::string_view target,
                                      std::string_view text);

// The effect chain of a target for editing: "master" (exact) or a track's chain.
util::Result<std::vector<model::Plugin>*> chain_of_target(model::Project& project, std::string_view target);

// The first device with this id: per track instrument, MIDI effect, chain; then the master.
model::Plugin* plugin_mut(model::Project& project, std::string_view id);

// The first clip with this id, tracks in project order: "no clip '<id>'".
util::Result<model::Clip*> clip_by_id_mut(model::Project& project, std::string_view id);
util::Result<const model::Clip*> clip_by_id(const model::Project& project, std::string_view id);

}  // namespace engine
