#pragma once
// Operations on a clip's take group. The group keeps its comp valid under every operation:
// after fix() the comp covers group time 0 .. length without gaps or overlaps, every segment
// is at least k_min_seg long, neighbours play different takes and crossfades fit the
// segments on both sides. Engine thread, under the engine lock, on the working project.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/takes.h"

namespace model {
struct Clip;
}
namespace tempo {
class TempoMap;
}

namespace takes {

// Shortest segment a comp keeps, seconds.
inline constexpr double k_min_seg = 0.002;

// Restores the comp's guarantees (flat_at is left alone).
void fix(TakeGroup& g);
// Paints take `k` over group time from..to with crossfade `xfade` at both boundaries.
void paint(TakeGroup& g, std::size_t k, double from, double to, double xfade);
// Removes take `k`; segments that played it take the take of the segment before them.
void remove_take(TakeGroup& g, std::size_t k);
// The segment playing at group time `t` (a boundary belongs to the later segment).
std::optional<std::size_t> seg_at(const TakeGroup& g, double t);
// What plays: the soloed take over the whole group, else the comp.
std::vector<Seg> playing(const TakeGroup& g);

// Group time at the clip's start (offset, plus flat_at while flattened).
double group_origin_offset(const model::Clip& clip);

// Turns a plain clip into a group whose one take (named `name`) holds the clip's material.
void group_of_one(model::Clip& clip, std::string name, const tempo::TempoMap& map);
// Adds `take` placed at timeline second `at`; answers its index (0 when the clip has no group).
std::size_t add_take(model::Clip& clip, Take take, double at);
// Rebuilds a MIDI clip's notes and controller events from what its group plays.
void refresh_midi(model::Clip& clip, const tempo::TempoMap& map);

}  // namespace takes
