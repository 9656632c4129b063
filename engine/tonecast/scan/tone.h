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
}  // namespace scan_stage

}  // namespace tonecast::song
