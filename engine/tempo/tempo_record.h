#pragma once
// The project's tempo record: the map built from it, and the tidying that every tempo and
// meter edit runs before it returns.

#include <cstdint>
#include <vector>

#include "engine/model/tempo_track.h"
#include "engine/tempo/tempo_map.h"

namespace model {
struct Project;
}

namespace tempo {

// The project's tempo map (its time_sig, tempo record and bpm).
TempoMap map_of(const model::Project& project);

// Cleans the record in place and brings the project's bpm in line with it: afterwards the
// points are empty or hold at least two, the first at beat exactly 0 with the project's bpm,
// beats at least 1e-6 apart, bpm in 20..999, no ramp on the last; signature changes lie after
// bar 0 in rising bars, parts in 1..64, none repeating the signature in force before it.
void normalize(model::Project& project);

// Removes every signature change stored at the bar people call `bar` (stored as bar - 1).
void drop_sig_at_bar(std::vector<SigPoint>& sigs, std::uint32_t bar);

}  // namespace tempo
