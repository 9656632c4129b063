#pragma once
// The closer look at one rendered stereo signal (third-octave and broad-band levels, how far
// each band's loud moments stand over its average, band widths, mid/side levels, balance, the
// level of each second, hit peaks), one signal set against another band by band, and the band
// machinery both share: 29 third-octave bands then the 7 broad bands as bins of a 4096-point
// transform, measured on Hann frames with hop 1024. Pure, on the caller's thread.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <utility>
#include <vector>

namespace analysis {

inline constexpr std::array<float, 29> THIRD_OCTAVE_HZ = {
    25.0f,   31.5f,   40.0f,   50.0f,   63.0f,   80.0f,   100.0f,   125.0f,   160.0f,  200.0f,
    250.0f,  315.0f,  400.0f,  500.0f,  630.0f,  800.0f,  1000.0f,  1250.0f,  1600.0f, 2000.0f,
    2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f};

inline constexpr std::size_t k_band_count = 36;  // 29 third octaves, then the 7 broad bands

// Half-open bin ranges [lo, hi) of the 36 bands; each holds at least one bin, never bin 0.
using BandRanges = std::array<std::pair<std::size_t, std::size_t>, k_band_count>;
BandRanges band_ranges(float sample_rate);

// The 36 band powers of one transformed 4096-point buffer (re, im interleaved), scaled so a
// full-scale sine's band reads its mean square.
std::array<float, k_band_count> band_powers(const float* spectrum, const BandRanges& ranges);

// Always an object; {"note": "too short for the closer look"} under 4096 samples.
nlohmann::json detail(std::span<const float> left, std::span<const float> right, float sample_rate);

// The band frames of one signal: the 36 band powers of each analysis frame, in time order.
using BandFrames = std::vector<std::array<float, k_band_count>>;

// The share of the target's energy in bands [first, last) that sits 6 dB or more under the
// other in the same band of the same frame, two decimals. Frames quieter than a hundredth of
// the band's mean count neither way; 0 when no frame counts or the range is empty.
double covered_share(const BandFrames& target, const BandFrames& other, std::size_t first, std::size_t last);

// The target set against another mono signal: level differences, the share of the target
// covered 6 dB or more by the other, and the correlation of the low ends. Always an object;
// {"note": "too short to compare"} under 4096 samples.
nlohmann::json versus(std::span<const float> target, std::span<const float> other, float sample_rate);

}  // namespace analysis
