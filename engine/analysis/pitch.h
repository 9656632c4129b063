#pragma once
// The program's one monophonic pitch tracker (YIN: difference function, cumulative-mean
// normalisation, absolute threshold, parabolic refinement, then a three-point median) and the
// step that groups its frames into sung notes. Pure, synchronous, on the caller's thread.
// Samples that are not finite read as silence.

#include <cstdint>
#include <span>
#include <vector>

namespace analysis {

// One value per 256 samples: the fundamental in Hz (about 65 … 1100), or 0 for a silent or
// unvoiced frame. Frame j covers samples j × 256 … j × 256 + W - 1, W = min(max(n, 2), 2048).
struct PitchTrack {
  std::vector<float> hz;
  std::uint64_t hop = 256;
};

// A note found in a pitch track: at least about 70 ms, separated from its neighbours wherever
// the pitch stops or jumps by 0.8 semitone or more.
struct SungNote {
  std::uint64_t start = 0;  // start_frame × hop
  std::uint64_t end = 0;    // end_frame × hop (exclusive)
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;    // one past the last frame
  std::int32_t midi = 0;          // sung_midi rounded, halves away from zero
  float sung_midi = 0;            // representative pitch, 69 = 440 Hz
  float cents_from_semitone = 0;  // (sung_midi - midi) × 100
  float drift_cents = 0;          // range of the smoothed pitch inside the note
  float vibrato_cents = 0;        // RMS of the raw pitch around the smoothed pitch
};

PitchTrack pitch_track(std::span<const float> samples, float sample_rate);
std::vector<SungNote> notes_from_pitch(const PitchTrack& track, float sample_rate);
// Moving average over about 180 ms (one value per input value); hop must not be 0.
std::vector<float> slow_part(std::span<const float> curve, std::uint64_t hop, float sample_rate);

}  // namespace analysis
