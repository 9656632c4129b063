#pragma once
// Following one stereo position through a song: per frame, what a beam aimed at it hears, how
// much of that belongs to the position and is tonal, its band spectrum on the sixth-octave
// grid, its pitch, and whether the instrument plays there. Built on scoped worker threads.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/tonecast/scan/stereo.h"

namespace tonecast::song {

struct Track {
  std::vector<float> own_harmonic;
  std::vector<float> own_percussive;
  std::vector<float> own_sub;
  std::vector<float> beam_power;
  std::vector<float> band_levels;     // frames × band count
  std::vector<float> band_ownership;  // frames × band count
  std::vector<std::array<float, 4>> density;
  std::vector<float> harmonicity;
  std::vector<float> pitch_hz;
  std::vector<std::uint8_t> active;
  float angle = 0;
  float share = 0;
};

// The instrument's sixth-octave band range: first band and band count.
struct BandRange {
  std::size_t first = 10;
  std::size_t count = 41;
};
BandRange band_range(bool bass) noexcept;

// Rows 0 … n-1 on scoped workers in contiguous chunks; false when the cancel flag stopped a
// worker. row(i) is called once per row handed out.
bool par_rows(std::size_t n, const std::function<void(std::size_t)>& row, const std::atomic<bool>& cancel);

// None when the cancel flag stopped a row pass.
std::optional<Track> follow(const stereo::Field& field, const stereo::Position& position, bool bass,
                            const std::atomic<bool>& cancel);

namespace scan_stage {
// The mean over frames max(i - r, 0) … min(i + r, last) of x.
std::vector<float> smooth(std::span<const float> x, std::size_t r);
// The activity rule over the smoothed series, then gaps bridged and short runs dropped.
std::vector<std::uint8_t> activity(std::span<const float> own_harmonic, std::span<const float> own_percussive,
                                   std::span<const float> energy, float fps);
}  // namespace scan_stage

}  // namespace tonecast::song
