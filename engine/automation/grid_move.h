#pragma once
// Moving material with the grid when the tempo map changes: a time moves from one map to
// another by keeping its beat. MIDI clips with their takes, automation, markers, the loop range
// and reference alignments move; audio is not re-rendered here (the tempo commands conform it
// through the time-stretch engine).

#include <optional>
#include <string>
#include <vector>

#include "engine/tempo/tempo_map.h"

namespace model {
struct Project;
}

namespace tempo {

struct RetimeArgs {
  std::vector<std::string> keep;                // clip ids left untouched
  const tempo::TempoMap* midi_from = nullptr;   // MIDI, instrument and (unless all) shared material
  const tempo::TempoMap* audio_from = nullptr;  // audio clips and audio-track automation
  const tempo::TempoMap* to = nullptr;          // the new map
  std::optional<int> mode;   // stretch mode forced for every render: 0 auto, 1 poly, 2 rhythmic, 3 mono
  bool all = false;          // conform every audio clip; move audio-track automation too
  bool tracks_only = false;  // leave markers, loop, master and bus automation and references
};

// Every clip of `clips` (all when empty) moved from `from` to `to` so that it keeps its bar
// and beat, with its takes; automation of every track, markers, the loop and references move
// with the grid whatever the selection. Audio clips keep their length in seconds (nothing is
// stretched).
void retime_between(model::Project& project, const tempo::TempoMap& from, const tempo::TempoMap& to,
                    const std::vector<std::string>& clips);

}  // namespace tempo

namespace tempo {

// `t` in seconds on `from`, moved to the same beat on `to`.
double moved(const TempoMap& from, const TempoMap& to, double t);

// Moves MIDI clips, automation, markers, the loop range and references with the grid; never
// fails and changes no audio.
void move_to_map(model::Project& project, const RetimeArgs& args);

}  // namespace tempo
