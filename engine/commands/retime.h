#pragma once
// Keeping material on its bars and beats when the tempo map changes: a time moves from one
// map to another by keeping its beat. MIDI clips, automation, markers, the loop range and
// reference alignments move with the grid; audio clips that follow the tempo are conformed.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/automation/grid_move.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Project;
}

namespace commands::tempo_cmds {

// The whole pass on the working project, under the engine lock inside an edit: re-renders
// the audio clips that follow the tempo (or all, with `all`) through the time-stretch engine so
// every warp marker and every bend of either map keeps its beat, then moves everything else
// with the grid. One report per clip conformed or skipped ({"clip", "skipped": reason}); fails
// only when a clip vanished during the pass.
util::Result<commands::Json> retime(engine::EngineState& state, const tempo::RetimeArgs& args);

// Anchors that keep a span's bends on their beats: for every beat in the span where either map
// bends, (seconds from a on the old timeline, seconds from moved(a) on the new one), sorted by
// the first. `a` and `b` are the span's start and length in old timeline seconds.
std::vector<std::pair<double, double>> bend_anchors(const tempo::TempoMap& old_map,
                                                    const tempo::TempoMap& new_map, double a, double b);

}  // namespace commands::tempo_cmds
