#pragma once
// What a capture of played material turns into on the musical time line: a clock from sample
// positions to beats through the tempo map, captured note events as clip notes, and captured
// chords as the marks a capture command answers with. Pure; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/note.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/cmd_result.h"

namespace commands::current {

// A note as the device heard it: sample positions of its start and end.
struct CapturedNote {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
};

struct CapturedChord {
  std::string name;
  double beat = 0;
};

// Sample positions to beats on the project's tempo map.
struct Clock {
  const tempo::TempoMap* map = nullptr;
  double sample_rate = 48000;
};
double beat_at_sample(const Clock& clock, std::uint64_t position);

// One clip note per event, in order: starts counted from `start_beat` (snapped to `grid`
// beats when given, never before 0), lengths unquantised and at least 0.05 beats, both to six
// decimals; velocity at least 1.
std::vector<model::Note> notes_from_capture(const std::vector<CapturedNote>& events,
                                            const std::function<double(std::uint64_t)>& clock,
                                            double start_beat, std::optional<double> grid);

// [{"at_beat": beat to 2 decimals or null, "chord": name}, …] in order.
commands::Json chord_marks(const std::vector<CapturedChord>& chords);

}  // namespace commands::current
