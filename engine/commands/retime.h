#pragma once
// Keeping material on its bars and beats when the tempo map changes: a time moves from one
// map to another by keeping its beat. MIDI clips, automation, markers, the loop range and
// reference alignments move with the grid; audio clips that follow the tempo are conformed.

#include <optional>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"
#include "engine/tempo/tempo_map.h"

namespace model {
struct Project;
}

namespace tempo_cmds {

struct RetimeArgs {
  std::vector<std::string> keep;                // clip ids left untouched
  const tempo::TempoMap* midi_from = nullptr;   // MIDI, instrument and (unless all) shared material
  const tempo::TempoMap* audio_from = nullptr;  // audio clips and audio-track automation
  const tempo::TempoMap* to = nullptr;          // the new map
  std::optional<int> mode;   // stretch mode forced for every render: 0 auto, 1 poly, 2 rhythmic, 3 mono
  bool all = false;          // conform every audio clip; move audio-track automation too
  bool tracks_only = false;  // leave markers, loop, master and bus automation and references
};

// The whole pass, under the engine lock inside an edit: conforms audio clips (one report per
// clip conformed or skipped), then moves everything else with the grid.
util::Result<commands::Json> retime(model::Project& project, const RetimeArgs& args);

}  // namespace tempo_cmds

namespace tempo {

// Moves MIDI clips, automation, markers, the loop range and references with the grid; never
// fails and changes no audio.
void move_to_map(model::Project& project, const tempo_cmds::RetimeArgs& args);

}  // namespace tempo
