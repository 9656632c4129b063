#pragma once
// Taking the guitar or bass out of a stereo section: the fixed channel combination in which
// it is most harmonic and steady, drums and other non-harmonic sound masked away when there is
// much of it, the band limited to the instrument, and how usable the result is. Pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tonecast::isolate {

// 0 auto, 1 model (refused by the capture job before it gets here), 2 none: already alone.
enum class Option : std::uint8_t { Auto = 0, Model = 1, None = 2 };

struct Isolated {
  std::vector<float> audio;        // mono, 48000 Hz
  std::vector<std::uint8_t> mask;  // one per 512-sample block, bit 0: usable
  std::string description;         // how it was isolated
  std::vector<std::string> notes;
  std::array<float, 60> weights{};  // how far each point of the 60-point grid can be trusted
  float confidence = 0;
  float usable_seconds = 0;
};

Isolated isolate(std::span<const float> left, std::span<const float> right, bool bass, Option option,
                 float rate);

// Time and frequency medians (17 values, upper median) of bins lo … hi - 1 of each frame.
struct Medians {
  std::vector<float> time, freq;  // frames × (hi - lo)
};
Medians medians(const std::vector<std::vector<float>>& spectra, std::size_t lo, std::size_t hi);

}  // namespace tonecast::isolate
