#pragma once
// The stored changes of tempo and time signature; the tempo map is built from these together
// with the project's bpm and time_sig when a conversion is needed.

#include <cstdint>
#include <utility>
#include <vector>

namespace tempo {

struct TempoPoint {
  double beat = 0.0;  // quarter notes from the song's start
  double bpm = 120.0;
  bool ramp = false;  // glide linearly (per beat) to the next point's bpm

  bool operator==(const TempoPoint&) const = default;
};

// [numerator, denominator].
using Sig = std::pair<std::uint32_t, std::uint32_t>;

struct SigPoint {
  Sig sig{4, 4};
  std::uint32_t bar = 0;  // counted from 0: the bar people call N is stored as N - 1

  bool operator==(const SigPoint&) const = default;
};

}  // namespace tempo

namespace model {

struct TempoTrack {
  std::vector<tempo::TempoPoint> points;
  std::vector<tempo::SigPoint> sigs;

  bool operator==(const TempoTrack&) const = default;
};

}  // namespace model
