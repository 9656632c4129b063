#pragma once
// The Current command module: the chord sets and progressions, reading and voicing a chord,
// putting a Current on a track and reading its key map, writing chords into clips, next-chord
// suggestions, capturing and printing what a Current plays, auditions and scale lock. Also
// the lookups these commands share.
//
// Any thread but an audio callback; each command takes the engine lock itself, and never holds
// it while a running device plays an audition.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/current/slot_rows.h"
#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/plugin.h"
#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Project;
struct Track;
}  // namespace model
namespace proc {
struct Link;
}
namespace current::library {
struct SetDef;
struct ProgDef;
}  // namespace current::library

namespace commands::current {

// The module's records, each answered by its own handler.
CommandList command_list();

// The track's MIDI effect when it is a built-in Current, else null.
const model::Plugin* current_plugin(const model::Track& track);
model::Plugin* current_plugin(model::Track& track);

// The id of the track the "track" argument names.
util::Result<std::string> track_arg(const model::Project& project, const Json& args);
// The same track inside an edit, or "track vanished".
util::Result<model::Track*> edit_track(model::Project& project, const Json& args);
// The track `reference` names, when it has a Current; else the error that says why not.
util::Result<const model::Track*> track_with_current(const model::Project& project,
                                                     std::string_view reference);
// A copy of the track's Current, or a new one with the default parameters and state.
util::Result<model::Plugin> current_or_new(const engine::EngineState& state, const model::Track& track);

struct Running {
  std::shared_ptr<proc::Link> link;
  double sample_rate = 48000;  // never below 1000
};
// The running Current on the referenced track; takes the engine lock for the lookup.
util::Result<Running> link_of_track(engine::Engine& engine, std::string_view track);

// None for an absent, non-text or blank argument; the key reader's error for one that does
// not read.
util::Result<std::optional<theory::Key>> arg_key(const Json& args, std::string_view name);
// Whether the key text names only a tonic ("A", "Bb", "B♭"): trimmed, it has no more characters
// than the tonic's spelled name, so a sign written as "♭" or "♯" counts as one.
bool names_only_tonic(std::string_view text, const theory::Key& key);
std::optional<theory::Key> project_key(const model::Project& project);
// The first key and scale an analysis answer reports, depth first.
std::optional<theory::Key> key_in_analysis(const Json& value);
// 0 producer, 1 close ... 7 quartal.
util::Result<int> parse_voicing(std::string_view text);
// The style name of a voicing style ("close" ... "quartal").
std::string_view style_name(int style);

Json chord_json(const theory::ChordSym& chord, const theory::Key& key);
Json voiced_json(const std::vector<std::uint8_t>& notes, const theory::ChordSym& chord,
                 const theory::Key& key);
Json tone_names(const theory::Tones& tones);
using voicing::note_name;
// Chord texts with optional ":beats" lengths, read in `key`.
util::Result<std::vector<std::pair<theory::ChordSym, double>>> chord_list(const Json& array,
                                                                          const theory::Key& key,
                                                                          double default_length);

// The entries of current_sets and current_progressions.
Json set_entry(const ::current::library::SetDef& set, const std::optional<theory::Key>& song_key);
Json progression_entry(const ::current::library::ProgDef& prog, const std::optional<theory::Key>& song_key);

// The device description of current_describe and current_set.
Json describe(const model::Plugin& device);

// The sound of current_audition: cues through the running device's link.
CmdResult audition(proc::Link& link, const model::Plugin& device, const Json& args);

// The shared reading of a `start` argument: seconds, or a time of the command language.
util::Result<std::optional<double>> arg_start(const model::Project& project, const Json& args);

}  // namespace commands::current
