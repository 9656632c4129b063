#pragma once
// The measurement report of one rendered stereo signal for a musician or the assistant:
// duration, loudness and peaks, seven band shares, centroid, resonances, stereo correlation
// and width, noise floor and silence share, clipping, transients, tempo and key estimates and
// the flagged problems. Pure: on the caller's thread, no state, never fails. Samples that are
// not finite read as silence.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string_view>
#include <vector>

namespace analysis {

struct Band {
  std::string_view name;
  float low_hz;
  float high_hz;
};

// The seven broad analysis bands, low to high.
inline constexpr std::array<Band, 7> BANDS = {{{"sub_20_60", 20.0f, 60.0f},
                                               {"bass_60_250", 60.0f, 250.0f},
                                               {"low_mid_250_500", 250.0f, 500.0f},
                                               {"mid_500_2k", 500.0f, 2000.0f},
                                               {"high_mid_2k_5k", 2000.0f, 5000.0f},
                                               {"presence_5k_10k", 5000.0f, 10000.0f},
                                               {"air_10k_20k", 10000.0f, 20000.0f}}};

// A mono source is passed as the same samples twice; only the shorter channel's length counts.
// Always an object: {"empty", "note"} for no samples, {"duration_s", "silent"} below 1e-6
// peak, else the full report.
nlohmann::json analyze(std::span<const float> left, std::span<const float> right, float sample_rate);

// (left + right) × 0.5 over [from, to), in 32-bit float.
std::vector<float> to_mono(std::span<const float> left, std::span<const float> right, std::size_t from,
                           std::size_t to);

}  // namespace analysis
