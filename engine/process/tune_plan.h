#pragma once
// The note-by-note pitch-correction plan of a sung (monophonic) take: which scale note each sung
// note lands on, how much of the correction is applied, how the pitch curve inside each note is
// reshaped (drift kept or removed, vibrato scaled), how the correction fades in at the note's
// edges, and where the user's time edits move the notes. A plan only; it touches no audio.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/model/tune.h"

namespace process {

struct TunedNote {
  std::uint64_t index = 0;  // position of the sung note in the input list
  std::uint64_t start = 0;  // boundaries in output samples, after time edits
  std::uint64_t end = 0;
  float pitch = 0;   // the sung pitch (MIDI)
  float target = 0;  // pitch plus the applied shift
  float cents = 0;   // the applied shift × 100
  bool changed = false;
};

struct TunePlan {
  std::vector<float> f0;     // the pitch track's Hz per frame (0 = unvoiced)
  std::vector<float> ratio;  // pitch-shift factor per frame (1 = unchanged)
  std::vector<TunedNote> tuned;
  // Breakpoints (source sample, output sample), both rising, from (0, 0) to (length, length).
  std::vector<std::pair<float, float>> time_map;
  std::uint64_t hop = 256;
  std::uint64_t voiced = 0;  // frames with f0 > 0
  float formant_ratio = 1;
};

// The tuning settings as the planner reads them: the six settings as 32-bit floats and the note
// edits in their list order. Key, scale and the source fields are not part of it.
struct PlanEdit {
  bool has_pitch = false;
  float pitch = 0;
  std::uint64_t index = 0;
  float start_shift = 0;  // seconds
  float end_shift = 0;
};

struct PlanSettings {
  float strength = 0, drift = 0, vibrato = 1, tolerance_cents = 0, speed_ms = 0, formant = 0;
  std::vector<PlanEdit> notes;
};

PlanSettings plan_settings(const model::TuneState& tune);

// `notes` in time order, as analysis::notes_from_pitch finds them in `track` (their frames lie
// inside the track); `key` the tonic's pitch class 0..11; `scale` the allowed pitch classes
// counted from the tonic; `settings` the clip's tuning settings and note edits, read through plan_settings.
TunePlan plan_tune(const analysis::PitchTrack& track, std::span<const analysis::SungNote> notes,
                   std::uint64_t total_len, unsigned key, std::span<const std::uint64_t> scale,
                   const model::TuneState& settings, float rate);

}  // namespace process
