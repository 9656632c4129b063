#pragma once
// Clears every delay line, tap and declick state a plan holds, so that an offline render
// neither hears earlier playback nor leaves anything behind. Engine or offline thread.

namespace graph {
struct Plan;
}

namespace pdc {

void reset(const graph::Plan& plan);

}  // namespace pdc
