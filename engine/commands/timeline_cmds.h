#pragma once
// The timeline commands: the song's meter (meter_get, meter_set, meter_remove), its loop range
// (loop_set, loop_nudge) and its click tracks (click_track_add, click_set). Bars in arguments
// and results count from 1; the stored signature changes count from 0.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/tempo_track.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}
namespace tempo {
class TempoMap;
}

namespace commands::timeline_cmds {

using commands::CmdResult;
using commands::Json;

// Whether track_add's arguments ask for a click track ("kind" a text that lower-cases to
// "click"), which this module adds; the core adds every other kind.
bool adds_click(const Json& args);
// Adds a click track, one undo step. Any thread, no lock held.
CmdResult add_click_track(engine::Engine& engine, const Json& args);

// Their records, in catalogue order.
commands::CommandList command_list();

// A meter as "17/8" or [17, 8]: top 1..32, bottom 1, 2, 4, 8, 16 or 32.
util::Result<tempo::Sig> parse_meter(const Json& value);
// A bar argument from 1: a number or a text such as "bar 9" (rounded down); absent or null
// gives nothing.
util::Result<std::optional<std::uint32_t>> bar_arg(const Json& args, std::string_view key);
// The meter map: the song's signature at bar 1 and every change after it.
Json meters_json(const model::Project& project);
// One bar (from 0) as JSON.
Json bar_json(const tempo::TempoMap& map, std::int64_t bar);

// Project edits, run inside the edit wrapper (engine lock held).
CmdResult meter_set(model::Project& project, const Json& args);
CmdResult meter_remove(model::Project& project, const Json& args);

}  // namespace commands::timeline_cmds
