#pragma once
// Listening for the beat: gathers a stretch of the project (the full mix, a track, one clip or
// several clips) as one mono signal at the engine rate, works out the signature and the beat
// unit the tracker counts in, and runs the beat tracker. tempo_detect reports what it heard;
// tempo_map_from_audio and tempo_conform build on the same record. Nothing here changes the
// project.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/analysis/beat.h"
#include "engine/model/tempo_track.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::tempo_cmds {

struct Detection {
  std::vector<float> audio;         // mono, engine rate; sample 0 lies at `start`
  std::vector<std::string> clips;   // clip ids listened to; empty for the full mix
  std::string label;                // "the full mix", "track '<name>'", "clip <id>", "<n> clips"
  double start = 0;                 // timeline seconds of sample 0
  analysis::beat::Track beats;      // times in seconds from sample 0
  tempo::Sig sig{4, 4};             // the signature of the playing
  std::uint64_t beats_per_bar = 4;  // tracked beats per bar, at least 1
  double unit = 1;                  // quarter notes per tracked beat
};

// Any thread, no engine lock held: the lock is taken only for short reads, never while
// rendering or tracking. Reads "clips", "source", "clip", "track", "start", "end", "time_sig",
// "bpm_hint", "min_bpm", "max_bpm".
util::Result<Detection> tempo_detect(engine::Engine& engine, const commands::Json& args);

// The tempo_detect answer: timeline seconds, quarter-note bpm.
commands::Json detection_report(const Detection& d);

// Quarter notes per tracked beat and tracked beats per bar for a signature: dotted quarters
// in 6/8, 9/8, 12/8 …, eighths in 3/8, else the signature's own beat.
std::pair<double, std::uint64_t> beat_unit(tempo::Sig sig);

}  // namespace commands::tempo_cmds
