#pragma once
// A compiled take comp as the block renderer plays it: one entry per comp segment, every
// position precomputed in whole samples on the timeline, so that the audio thread only
// compares integers and evaluates sine and cosine inside crossfade and clip-fade windows.
// Neighbouring segments cross with an equal-power fade centred on their boundary; the
// clip's gain and fades apply on top.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace takes::plan {

// One compiled segment. Samples are timeline samples at the engine rate.
struct PSeg {
  std::shared_ptr<const void> src;  // keeps the take's decoded audio alive
  const float* left = nullptr;      // channel 0 of the source
  const float* right = nullptr;     // channel 1, or channel 0 again for a mono source
  std::int64_t frames = 0;          // the source's frame count
  bool stereo = false;              // the source has two or more channels
  std::int64_t start = 0;           // where the segment begins
  std::int64_t end = 0;             // where it ends (exclusive)
  std::int64_t xfade_in = 0;        // crossfade length at start, samples
  std::int64_t xfade_out = 0;       // crossfade length at end (the next segment's xfade_in)
  std::int64_t origin = 0;          // where the source's first frame lies
  std::int64_t from = 0;            // first sample where the take has audio
  std::int64_t to = 0;              // where the take's audio ends (exclusive)
  float gain = 1.0f;                // the take's linear gain
};

class PComp {
 public:
  std::vector<PSeg> segs;
  std::uint64_t start = 0;   // clip start, samples
  std::uint64_t length = 0;  // clip length, samples
  std::uint64_t fade_in = 0;
  std::uint64_t fade_out = 0;
  std::uint64_t fingerprint = 0;
  float gain = 1.0f;  // the clip's linear gain
  bool fade_in_power = false;
  bool fade_out_power = false;

  // 64-bit hash of the comp's segments; mixed into the track's chain signature.
  std::uint64_t hash() const noexcept { return fingerprint; }
  // Audio thread: neither allocates nor locks. Adds the comp's audio for the n frames from
  // timeline sample `pos` into both buffers (never clears them).
  void render(std::uint64_t pos, float* left, float* right, std::size_t n) const noexcept;
};

}  // namespace takes::plan
