#pragma once
// Loudness of a stereo (or mono) signal after ITU-R BS.1770: K-weighting, 400 ms blocks with
// 75 % overlap, the absolute gate at -70 LUFS and the relative gate 10 LU below, plus the
// loudness range over one 3 s short-term value per second.
//
// Any thread; keeps no state, takes no lock, never fails. Samples that are not finite are
// read as silence. LoudnessMeter measures a signal that arrives block by block (an export
// measures what it writes as it writes it); loudness() runs one over the whole signal, so the
// two give the same figures bit for bit however the signal is cut.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/dsp/biquad.h"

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

class LoudnessMeter {
 public:
  explicit LoudnessMeter(float sample_rate);

  // The next frames: as many as both channels have. A cancelled job
  // (util::stop_requested) stops the measurement; it then reads as Loudness{}.
  void add(std::span<const float> left, std::span<const float> right);
  // The figures of everything added so far.
  Loudness result() const;

 private:
  // Positions k * step + offset at which the running sum is kept.
  struct Probe {
    std::size_t step, offset;
    std::vector<double> values;
    std::size_t next() const { return values.size() * step + offset; }
  };
  double at(const Probe& p, std::size_t k) const;

  std::size_t g_, hop_, k_len_, k_hop_;
  std::array<dsp::Biquad, 2> left_, right_;
  std::array<Probe, 4> probes_;
  std::size_t frames_ = 0;
  double sum_ = 0.0;
  bool stopped_ = false;
};

}  // namespace analysis
