#pragma once
// Loudness of a stereo (or mono) signal after ITU-R BS.1770: K-weighting, 400 ms blocks with
// 75 % overlap, the absolute gate at -70 LUFS and the relative gate 10 LU below, plus the
// loudness range over one 3 s short-term value per second.
//
// Any thread; keeps no state, takes no lock, never fails. Samples that are not finite are
// read as silence.

#include <span>

namespace analysis {

struct Loudness {
  double integrated_lufs = -120.0;
  // 95th minus 10th percentile of the gated short-term values; 0 with fewer than two.
  double loudness_range_lu = 0.0;
  // The loudest 3 s window, never below integrated_lufs.
  double short_term_max_lufs = -120.0;
};

// A mono caller passes the same samples as both channels (each counts with weight 1, so mono
// reads 3 dB above one channel alone). right must be at least as long as left; left's length
// is the signal length.
Loudness loudness(std::span<const float> left, std::span<const float> right, float sample_rate);

}  // namespace analysis
