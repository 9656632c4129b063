#pragma once
// What the Tide commands share: telling a Tide device from other devices, the preset its
// state names, and the track a command addresses. Command thread; the caller holds the
// engine lock where a project is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/user_tables.h"
#include "engine/model/note.h"
#include "engine/model/plugin.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Track;
}

namespace commands::tide {

// An optional text as an optional view of it.
inline std::optional<std::string_view> view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// A built-in device of the type "tide".
bool as_tide(const std::optional<model::Plugin>& device);
// The track's instrument when it is a Tide, else null.
const model::Plugin* track_tide(const model::Track& track);
std::optional<std::string> state_preset(const model::Plugin& device);
// The track named by "track" in `args` ("missing 'track'", the track lookup's errors,
// "track vanished").
util::Result<const model::Track*> find_track(const engine::EngineState& state, const Json& args);
util::Result<model::Track*> find_track(engine::EngineState& state, const Json& args);
// "track '<name>' has no Tide synth; synth_patch puts one there"
std::string no_tide(const model::Track& track);

// {"about", "category", "name", "tags" (joined by blanks), "type", "user": true}.
Json preset_json(const fx_presets::UserPreset& preset);
// Every word occurs in the preset's name, about text, category and tags (lowercased).
bool preset_matches(const fx_presets::UserPreset& preset, const std::vector<std::string>& words);

// One [beats, value] point of the expression curve `key` and the whole curve, sorted by beats
// (beats below 0 read as 0, values clamped to min..max), as the note expression reader reads them.
util::Result<model::ExprPoint> point(const Json& item, std::string_view key, double min, double max);
util::Result<std::vector<model::ExprPoint>> curve(const Json& value, std::string_view key, double min,
                                                  double max);

CmdResult synth_wavetable_make(engine::Engine& engine, const Json& args);
CmdResult synth_resample(engine::Engine& engine, const Json& args);

// What synth_resample writes: the recorded table, the slot (0..2) it goes to, how it was
// recorded and the parameter changes that put it on the oscillator ("level_db" among them).
struct StoredResample {
  dsp::tide::recipes::UserTable table;
  const Json& args;  // for "track"
  std::size_t slot = 0, frames = 0, osc = 1;
  bool clean = false;
  std::uint8_t note = 36;
  double seconds = 2;  // as asked (clamped); the recording holds it as a 32-bit float
  dsp::ParamMap changes;
};
// The write step of synth_resample, under the engine lock: the table into the slot, the changes
// into the device's parameters. The track is looked up again ("track vanished"), and must still
// play a Tide ("the Tide synth was removed").
CmdResult store_resample(engine::Engine& engine, const StoredResample& stored);
CmdResult preset_save(engine::Engine& engine, const Json& args, bool synth);
CmdResult fx_presets_list(const Json& args);
CmdResult fx_preset_load(engine::Engine& engine, const Json& args);
CmdResult fx_preset_rename(const Json& args);
CmdResult fx_preset_delete(const Json& args);
CmdResult midi_note_expression(engine::Engine& engine, const Json& args);

}  // namespace commands::tide
