#pragma once
// The work behind the single-marker warp commands and warp quantize: picking a marker by
// index, source time or timeline time, working out where it is to go, pinning the attacks on
// either side, the range a marker may move in, moving one or several markers, and their JSON
// records. Every operation works on a copy of a clip and of its stretch state and never touches
// audio (except source_transients, which reads the source to find its attacks).
//
// Time axes, in seconds: source time (into the clip's source audio, a marker's src),
// destination time (on the stretched audio, a marker's dst) and timeline time. The window
// (w0, w1) is the source span the clip shows.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Clip;
struct Project;
}  // namespace model

namespace stretch::markers {

using Window = std::pair<double, double>;

// One marker from "marker" (a non-negative whole number), "src" (within 5 ms) or "time"
// (within 30 ms of where it plays), tried in that order.
util::Result<std::size_t> select_marker(const model::Clip& clip, const StretchState& state,
                                        const commands::Json& args);

// Where a marker at timeline time `current` is to go: "to" (seconds, or a time text),
// "to_beat" or "nudge_ms", then snapped by "snap". None when no destination is given.
util::Result<std::optional<double>> destination(const model::Project& project, const commands::Json& args,
                                                double current);

// Adds fixed markers at the nearest attacks on either side of `src` (source seconds), keeping
// 10 ms from it and 5 ms from the window's edges; returns how many it added (0 to 2).
std::size_t pin_around(StretchState& state, const std::vector<double>& transients, double w0, double w1,
                       double src);

// With "pin": true, pins the attacks around marker `i`; the marker's index afterwards.
util::Result<std::size_t> pin_if_asked(const engine::EngineState& locked, const commands::Json& args,
                                       StretchState& state, Window window, std::size_t i);

// How far marker `i` may move, in destination time: both segments beside it keep a ratio
// from 0.255 to 3.92 and at least 2.5 ms. None when there is no such marker.
std::optional<std::pair<double, double>> marker_range(const StretchState& state, std::size_t i);

// Moves marker `i` to timeline time `target`, refusing (with the allowed range) what its
// neighbours forbid.
util::Status move_marker(const model::Clip& clip, StretchState& state, Window window, std::size_t i,
                         double target);

// Sets several markers at once (index, timeline time), each clamped to its range, repeating
// while they depend on each other; the largest remaining miss in seconds.
double place_markers(const model::Clip& clip, StretchState& state, Window window,
                     const std::vector<std::pair<std::size_t, double>>& moves);

// {"index", "source", "time"} of marker `i`.
commands::Json marker_json(const model::Clip& clip, const StretchState& state, Window window, std::size_t i);
// Every marker of the clip as the project holds it now; empty when it can't be read.
commands::Json markers_json(const engine::EngineState& locked, std::string_view clip_id);

// The attack nearest `src` within 60 ms (ties: the earlier).
std::optional<double> nearest_transient(const std::vector<double>& transients, double src);

}  // namespace stretch::markers

namespace stretch::cmds {

// The "sensitivity" argument of the transient detector: 0.3 to 3, default 1.
float sensitivity_arg(const commands::Json& args);

// The attacks of the state's source audio, as source seconds.
util::Result<std::vector<double>> source_transients(const engine::EngineState& locked,
                                                    const StretchState& state, float sensitivity);

}  // namespace stretch::cmds
