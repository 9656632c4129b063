#pragma once
// How a run of frames of one followed position sounds, condensed (a smoothed band curve, the
// peakiness of four octaves, the spread of the level, brightness); the three differences
// between two such summaries; and the cutting of each active run where the tone changes.

#include <array>
#include <cstddef>
#include <vector>

#include "engine/tonecast/scan/track.h"

namespace tonecast::song {

struct Tone {
  std::vector<float> curve;  // one per band of the range, dB; NaN where too little is owned
  std::array<float, 4> density{};
  float dyn_hi = 0;
  float dyn_lo = 0;
  float bright_db = 0;
};

struct ToneParts {
  float d0 = 0;  // spectral shape
  float d1 = 0;  // density
  float d2 = 0;  // dynamics
};

ToneParts tone_parts(const Tone& a, const Tone& b, bool bass);
// 0.6 · d0 + 0.5 · d1 + 0.12 · min(d2, 12).
float tone_distance(const Tone& a, const Tone& b, bool bass);

struct Seg {
  Tone tone;
  std::size_t track = 0;
  std::size_t start = 0;
  std::size_t end = 0;

  // Frames [first, end) of the track; end within its frame count.
  static Tone measure(const Track& track, BandRange range, std::size_t first, std::size_t end);
};

// Every active run of every track cut where its tone changes, then alike neighbours joined;
// in track order and, within a track, in time order.
std::vector<Seg> segment(const std::vector<Track>& tracks, BandRange range, bool bass, float fps);

namespace scan_stage {
std::vector<std::size_t> step_frames(std::size_t s, std::size_t e, std::size_t step);
// Per candidate frame c: the full tone distance between frames c - w … c - 1 and c … c + w - 1.
std::vector<float> change_scores(const std::vector<std::size_t>& candidates, const Track& track,
                                 BandRange range, std::size_t w, bool bass);
// The frame of [first, last] (inclusive, in steps of `step`) where the short tone distance
// between the v frames before and the v frames after is largest, a later frame winning a
// tie; `fallback` when the range holds no frame.
std::size_t refine_change(const Track& track, BandRange range, std::size_t first, std::size_t last,
                          std::size_t step, std::size_t v, bool bass, std::size_t fallback);
}  // namespace scan_stage

}  // namespace tonecast::song
