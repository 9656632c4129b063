/*
 * Converts whole channels between sample rates with soxr, one channel after the other, and tells
 * beforehand how long the result will be.
 */
#include "engine/export/resample.h"

#include <soxr.h>

#include <cmath>

namespace export_ {
namespace {

// The negated test makes NaN count as equal. Zero and negative rates do too, so resampled_length
// never divides by zero.
bool same_rate(double from, double to) { return !(std::fabs(from - to) >= 0.5) || !(from > 0) || !(to > 0); }

}  // namespace

std::size_t resampled_length(std::size_t frames, double from, double to) {
  if (same_rate(from, to)) return frames;
  return static_cast<std::size_t>(std::llround(static_cast<double>(frames) * to / from));
}

std::vector<std::vector<float>> resample(std::vector<std::vector<float>> channels, double from, double to) {
  if (same_rate(from, to)) return channels;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  // Results are collected apart, so a failure on a later channel returns the untouched input, not
  // a mix of rates.
  std::vector<std::vector<float>> converted;
  converted.reserve(channels.size());
  for (const auto& ch : channels) {
    const std::size_t want = resampled_length(ch.size(), from, to);
    // Frames the converter leaves unfilled stay silent, and the length still holds.
    std::vector<float> out(want, 0.0f);
    std::size_t done = 0;
    if (!ch.empty() && want > 0) {
      const soxr_error_t err = soxr_oneshot(from, to, 1, ch.data(), ch.size(), nullptr, out.data(), want,
                                            &done, &io, &quality, nullptr);
      // Without a converter the audio is better kept as it is than lost.
      if (err) return channels;
    }
    converted.push_back(std::move(out));
  }
  channels = std::move(converted);
  return channels;
}

}  // namespace export_
