#pragma once
// The chop commands (chop, chop_slice, chop_audition, chop_describe) and the pieces the
// Salvage commands share with them. Commands run on the caller's thread; they take the
// engine lock only to look things up and for the edit, never while rendering, decoding,
// cutting or writing files.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/chop_state.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/note.h"
#include "engine/model/param_map.h"
#include "engine/model/plugin.h"
#include "engine/theory/key_name.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace commands {

// One object per cut for the chop and salvage answers: slice, pad, pad_note, start_s,
// length_ms, sung, gain_db, tune, reverse, name; the cuts are numbered from `first`.
Json slices_json(const std::vector<dsp::chop::Slice>& slices, std::size_t first);
// "C2" for 36: sharps, octave note / 12 - 1.
using theory::note_name;

}  // namespace commands

namespace chop_cmd {

using commands::CmdResult;
using commands::CmdSpec;
using commands::Json;

// The module's records in served order, and each command's record (beside its handler).
commands::CommandList command_list();
commands::Command chop_record();
commands::Command chop_slice_record();
commands::Command chop_audition_record();
commands::Command chop_describe_record();

// Names the track a chop edit, audition or description reads.
inline constexpr std::string_view k_track = "Track with the Chop";

// The full parameter map of a Chop in a style (hook, stutter, future, pluck, wobble, lofi,
// pads). Errors: "unknown style '<style>': <styles>", "style preset missing".
util::Result<dsp::ParamMap> style_preset(std::string_view style);

// The target track's id and a copy of its Chop or Salvage. Errors: resolve_track's, "track
// vanished", "'<name>' has no Chop. Make one with chop { source: \"<vocal track>\" }".
util::Result<std::pair<std::string, model::Plugin>> chop_of_track(const model::Project& project,
                                                                  std::string_view target);
// Writes the state into the record; a Salvage keeps its own fields.
void store_state(model::Plugin& device, const dsp::chop::State& state);
// The JSON description of a Chop or Salvage record.
Json describe(const model::Plugin& device);
// chop_slice's changes to the record; the new state, or the argument's error.
util::Result<dsp::chop::State> edit_slices(const Json& args, model::Plugin& device);

struct Stereo {
  std::vector<float> left, right;
};
// One note through a fresh offline Chop made from the record: held for `hold_s`, at most
// `total_s`, ending early after 50 ms of silence past the release.
Stereo render_note(const model::Plugin& device, int note, int velocity, double rate, double bpm,
                   double hold_s, double total_s);

// The starter riff: seven pad hits, then six melody notes from the split note in the key.
std::vector<model::Note> riff(const dsp::chop::State& state, int split, int root, int scale);

// A JSON integer at or above 0 under the key; none for anything else.
std::optional<std::uint64_t> whole_arg(const Json& args, std::string_view key);
// Catalogue schema pieces shared by the two modules' entries.
Json prop(std::string_view type, std::string_view description);
Json choice(std::string_view description, std::initializer_list<std::string_view> values);
Json props(std::initializer_list<std::pair<std::string_view, Json>> list);

std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels);
// "0:12.5", "1:01.0".
std::string clock_text(double seconds);
// The name up to its first space, then " Chops".
std::string default_track_name(std::string_view source);

// The chop command's handlers.
CmdResult chop(engine::Engine& engine, const Json& args);
CmdResult chop_slice(engine::Engine& engine, const Json& args);
CmdResult chop_audition(engine::Engine& engine, const Json& args);
CmdResult chop_describe(engine::Engine& engine, const Json& args);

}  // namespace chop_cmd

namespace salvage_cmd {

commands::CommandList command_list();
commands::Command salvage_crate_record();
commands::Command salvage_record();

commands::CmdResult salvage_crate(engine::Engine& engine, const commands::Json& args);
commands::CmdResult salvage(engine::Engine& engine, const commands::Json& args);

}  // namespace salvage_cmd
