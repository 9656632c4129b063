#pragma once
// Click tracks: the metronome as an instrument track of its own ("click" device), heard on
// the monitor output by default and never in a mix unless routed there.

#include <string>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
struct Track;
}  // namespace model

namespace commands::timeline_cmds {

// Whether the track plays the built-in click device as its instrument.
bool is_click_track(const model::Track& t);

// The click track named by "track", else the first click track; or the error for the caller.
util::Result<std::string> click_track_of(const model::Project& project, const commands::Json& args);

// Inside the edit wrapper (engine lock held).
commands::CmdResult click_track_add(model::Project& project, const commands::Json& args);
commands::CmdResult click_set_step(model::Project& project, const commands::Json& args);

// Prints the click track to audio on a new audio track right under it: reads the range under
// the lock, renders the track alone (after its inserts, before its fader) with the lock
// released, then makes one project edit. Any thread, no lock held.
commands::CmdResult click_bounce(engine::Engine& engine, const commands::Json& args);

// The largest absolute sample over every channel of a rendered click; NaN samples are skipped.
float click_peak(const std::vector<std::vector<float>>& channels);
// The name a bounced click takes when the command gives none.
std::string default_click_name();

}  // namespace commands::timeline_cmds
