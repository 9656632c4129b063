#pragma once
// Commands that create, remove and configure tracks and the master. Each takes the engine
// and the command's argument object, runs one project edit and answers with JSON or an
// error text. Any thread but an audio callback; they take the engine lock themselves.

#include <string>
#include <vector>

#include "engine/engine/edit_reach.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_track_add(engine::Engine& engine, const Json& args);
CmdResult cmd_track_remove(engine::Engine& engine, const Json& args);
CmdResult cmd_track_set(engine::Engine& engine, const Json& args);
// What track_set changes: the track its "track" names.
engine::EditReach track_set_reach(const model::Project& project, const Json& args);
CmdResult cmd_track_set_instrument(engine::Engine& engine, const Json& args);
CmdResult cmd_master_set(engine::Engine& engine, const Json& args);

// track_set as the command arrives: a text "midi_in" is first matched against the MIDI
// input ports the audio layer reports (none when it runs no MIDI), then cmd_track_set runs.
CmdResult run_track_set(engine::Engine& engine, const Json& args);

// The arguments of track_set with a text "midi_in" matched against the MIDI input ports:
// blank, "any" or "all" becomes null (every port); an exact port name ignoring ASCII case,
// else the one port whose name contains the text, gives that port's spelling; no match
// keeps the text. Fails when several ports contain it.
util::Result<Json> resolve_midi_in(const Json& args, const std::vector<std::string>& ports);

}  // namespace commands
