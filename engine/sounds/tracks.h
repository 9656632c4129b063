#pragma once
// Edits that put sounds on tracks: a track made ready to play (`track_create`), an
// instrument or kit on a track, a drum pattern in a clip, an audio file as a clip, the arming
// step of record_now and the two-bar audition beat. Each is one edit of the project edit
// wrapper (one undo step, the project put back on any error). Command sources only.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sounds/item.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Plugin;
struct Project;
}  // namespace model

namespace sounds {

namespace pattern {
struct Preset;
}

struct TrackRequest {
  std::string type;  // "audio", "instrument", "drums" or "bus", compared exactly
  std::optional<std::string> name;
  std::vector<std::uint64_t> input;  // for a new audio track
  std::optional<Item> sound;
  const nlohmann::json* args = nullptr;  // the command's own arguments ("pattern", "start")
  bool arm = false;
};

commands::CmdResult track_create(engine::Engine& engine, const TrackRequest& request);

// Appends a drum track (the given device, else the synthesized kit) and returns its id.
// Caller holds the engine lock inside an edit.
util::Result<std::string> drums_track(engine::EngineState& state, const std::optional<std::string>& name,
                                      std::optional<model::Plugin> device);

// The lowest input channel no audio track uses (0 when the input has no free channel).
// Caller holds the engine lock.
std::vector<std::uint64_t> free_input(const model::Project& project, std::uint64_t input_channels);

commands::CmdResult add_instrument(engine::Engine& engine, const Item& item,
                                   const std::optional<std::string>& track,
                                   const std::optional<std::string>& name);
commands::CmdResult add_pattern(engine::Engine& engine, const std::optional<std::string>& track,
                                const std::optional<std::string>& name, double start, std::uint64_t bars,
                                const pattern::Preset& preset, std::string_view sound);
commands::CmdResult add_audio(engine::Engine& engine, const std::optional<std::string>& track,
                              const std::optional<std::string>& name, std::string_view audio_ref,
                              std::string_view sound, double start);

// The arming step of record_now: arms the named track (disarming the others), or keeps the
// armed tracks, or makes an armed audio track ("Take 1", ...) on `input`. Answers with the id
// of a track it made, none when it made none.
util::Result<std::optional<std::string>> record_take(engine::Engine& engine, const nlohmann::json& args,
                                                     bool input_open,
                                                     const std::vector<std::uint64_t>& input);

namespace pattern {

// Writes two bars of Backbeat at 0 s onto the track; returns the clip's id.
commands::CmdResult backbeat(engine::Engine& engine, std::string_view track_id);

}  // namespace pattern

}  // namespace sounds
