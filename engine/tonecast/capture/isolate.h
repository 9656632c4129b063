#pragma once
// Taking the guitar or bass out of a stereo section: the stereo combination in which it is
// most harmonic and steady, a harmonic mask when much else plays, the instrument's band, and
// what of the result can be trusted. Pure; the capture thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tonecast::isolate {

enum class Mode : std::uint8_t { automatic = 0, model = 1, none = 2 };

struct Isolated {
  std::vector<float> audio;        // mono, 48000 Hz
  std::vector<std::uint8_t> mask;  // per 512-sample block; bit 0: the instrument plays clearly
  std::string description;         // "none", "exposed", "harmonic" or "<channel> + harmonic"
  std::vector<std::string> notes;  // why the section is hard, for the report's limits
  std::vector<float> weights = std::vector<float>(60, 1.0f);  // trust per grid point, 0 .. 1
  float confidence = 1;
  float usable_seconds = 0;
};

Isolated isolate(std::span<const float> left, std::span<const float> right, bool bass, Mode mode, float rate);

}  // namespace tonecast::isolate
