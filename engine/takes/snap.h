#pragma once
// Settling a comp boundary on a quiet zero crossing: within 6 ms of the wanted time, where the
// outgoing take crosses zero and both takes are quietest, pulled slightly toward the wanted
// time. Command thread, under the engine lock.

#include <cstddef>

#include "engine/graph/tables.h"
#include "engine/model/takes.h"

namespace takes::score {

// The group time near `t` (group time) to cut from take `out` to take `in`; `t` itself at or
// beyond the group's ends or when there is too little audio to look at.
double snap_zero(const TakeGroup& group, const graph::AudioTable& assets, std::size_t out, std::size_t in,
                 double rate, double t);

}  // namespace takes::score
