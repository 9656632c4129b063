#pragma once
// A key as the pitch tools hear it: a tonic and the scale's semitones counted from it, and the
// note of the scale a sung pitch belongs to. The tuning plan snaps notes with it and the pitch
// reports measure against it, so both agree on every note. Pure; any thread.

#include <cstdint>
#include <span>

namespace process {

struct KeyScale {
  unsigned tonic = 0;                    // pitch class 0..11
  std::span<const std::uint64_t> steps;  // semitones above the tonic

  // Whether the whole note `midi` is in the scale.
  bool contains(long midi) const;
  // Among the whole notes within two semitones of round(p) (halves away from zero), the
  // in-scale one nearest to p, the lower on a tie; round(p) itself when none is in the scale.
  long nearest(double p) const;
};

}  // namespace process
