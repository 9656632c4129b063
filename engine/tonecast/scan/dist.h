#pragma once
// The learner's distribution loss: how the model's output behaves over many frames (average
// band spectrum, how each octave's level spreads and moves, how peaky each octave is, how the
// overall level moves, how spiky the waveform is) against the same statistics of the target,
// so that output and target need not line up sample by sample.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/tonecast/scan/loss.h"

namespace tonecast::neural::loss {

// One signal at one resolution; reused between calls.
struct DistWork {
  Spec spec;
  std::vector<float> bands;      // frames × 60 (bands lo … hi filled)
  std::vector<float> oct_level;  // frames × 6
  std::vector<float> oct_peak;   // frames × 6
  std::vector<float> level;      // frames
  std::vector<std::uint8_t> active;
};

struct ResStats {
  std::array<float, 60> band{};
  std::array<float, 6> spread{}, flux{}, peak{};
  float level_spread = 0;
  float level_flux = 0;
};

struct DistStats {
  std::vector<ResStats> res;
  float crest = 0;
};

struct DistTerms {
  float spectrum = 0, dynamics = 0, flux = 0, peakiness = 0, crest = 0, total = 0;
};

// The values of the frames whose centre sample (i × hop + size / 2) falls on a set mask entry
// (one per 512 samples), in order; every value without a mask.
std::vector<float> masked_frames(std::span<const float> values,
                                 std::optional<std::span<const std::uint8_t>> mask, std::size_t hop,
                                 std::size_t size);

// Octave b counts in the peakiness term when its weight is above 0 and it spans at least 8
// bins (high ≥ low + 8).
std::array<bool, 6> usable_bands(const OctaveBins& octaves, const std::array<float, 6>& weights);
// `value` for a band of at least 8 bins, else 0.
float band_value_or_zero(float value, std::pair<std::size_t, std::size_t> band);
// sqrt(value + 0.0001) for a band with low < high, and sqrt(sum / count + 0.0001) from a sum
// of squares; 0 for an empty band.
float band_spread(std::pair<std::size_t, std::size_t> band, double value);
float band_spread(std::pair<std::size_t, std::size_t> band, double sum, double count);

struct DistLoss {
  std::vector<Stft> resolutions;
  std::size_t lo = 10, hi = 50;
  std::size_t crest_window = 1024;
  float w_spec = 1.0f, w_dyn = 1.0f, w_flux = 0.5f, w_peak = 0.7f, w_crest = 1.0f;

  // `mask`: one byte per 512 samples; a frame or window counts when the byte under its
  // centre exists and is set.
  DistStats stats(std::span<const float> target, std::optional<std::span<const std::uint8_t>> mask) const;
  // `work`: one list per resolution, resized to the segments. `grads`, when given (one per
  // segment), get scale × the gradient of the total added.
  DistTerms eval(std::span<const std::span<const float>> segments, const DistStats& target,
                 const std::array<float, 60>& band_weights, const std::array<float, 6>& octave_weights,
                 std::vector<std::vector<DistWork>>& work, std::span<const std::span<float>> grads,
                 float scale) const;
};

}  // namespace tonecast::neural::loss
