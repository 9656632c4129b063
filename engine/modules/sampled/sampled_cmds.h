#pragma once
// The sampled command module: sampled_instruments lists the installed instruments,
// sampled_load puts one on a track's Vero, sampled_describe reads a Vero back,
// sampled_articulation chooses what it plays, sampled_audition plays one note on the preview
// output, sampled_import_sfz imports SFZ libraries. Installed as the engine's route for the
// sampled_ names.
//
// Any thread but an audio callback; each command takes the engine lock itself when it needs
// the project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/offline_play.h"
#include "engine/dsp/sampled/format.h"
#include "engine/dsp/sampled/library.h"
#include "engine/dsp/sampled/load.h"
#include "engine/engine/command_table.h"
#include "engine/model/project.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::sampled {

// The track's instrument when it is a built-in Vero, else null.
const model::Plugin* core_of(const model::Track& track);

// The track the "track" argument names; the reference's errors, else "track vanished".
util::Result<const model::Track*> named_track(const model::Project& project, const Json& args);

// The playable articulation (sustain or oneshot) the query names by id or name, exactly or
// as the one partial match; else "<name> has no articulation '<query>'. Articulations: ...".
util::Result<const dsp::sampled::format::Articulation*> find_articulation(
    const dsp::sampled::format::Manifest& m, const std::string& query);

// One installed instrument as the listing shows it, with its memory when it is loaded at
// `sample_rate` (the engine's: the instance its devices play).
Json instrument_json(const dsp::sampled::library::Info& info, double sample_rate);

// sampled_instruments.
CmdResult instruments(engine::Engine& engine, const Json& args);

// The description of a Vero device record on a track named `track_name`.
CmdResult describe(const model::Plugin& device, const std::string& track_name, double sample_rate);

// The error for an instrument that is not installed.
std::string not_installed(const std::filesystem::path& root, const std::string& query);

// sampled_audition and its offline render.
CmdResult audition(engine::Engine& engine, const Json& args);
using commands::Rendered;
util::Result<Rendered> render_note(const model::Plugin& device, int note, int velocity,
                                   std::optional<int> string, double rate, double seconds,
                                   double total_seconds);

// sampled_import_sfz.
CmdResult import_sfz(engine::Engine& engine, const Json& args);

// Megabytes with one decimal; null when not finite.
Json megabytes(double bytes);

// The sampled-instrument commands' records, with the core catalogue's schemas.
CommandList command_list();

}  // namespace commands::sampled
