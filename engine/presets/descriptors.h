#pragma once
// What a plugin preset sounds like, as heard descriptors measured from a render of it, and
// the tag words they give it. Pure and allocating: lab, indexer and command threads, never
// the audio thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace presets::descriptors {

// The eleven heard descriptors of a preset. The silent description has every field 0 except
// `loudness_db`, which is -120.
struct Desc {
  float brightness = 0.0F;   // 0..1
  float centroid_hz = 0.0F;  // Hz
  float attack_ms = 0.0F;    // ms
  float sustain = 0.0F;      // 0..1
  float low_end = 0.0F;      // 0..1
  float width = 0.0F;        // 0..1
  float movement = 0.0F;     // 0..1
  float noisiness = 0.0F;    // 0..1
  float pitched = 0.0F;      // 0..1
  float loudness_db = -120.0F;
  float tail_s = 0.0F;  // s

  // The field of that exact name; none for any other text.
  std::optional<float> get(std::string_view name) const;
  bool operator==(const Desc&) const = default;
};

// Measures one stereo render. `held`: the sample at which the input stopped, when known.
Desc analyze(std::span<const float> left, std::span<const float> right, std::optional<std::size_t> held,
             float sample_rate);

// The preset's description from the descriptions of its probes, in probe order.
Desc combine(std::span<const Desc> probes);

// A level profile of a render in dB: 24 band levels, up to 8 levels over time, the side level.
std::vector<float> fingerprint(std::span<const float> left, std::span<const float> right, float sample_rate);

// The tag words of a description, in a fixed order: tone, width, then (for an instrument) its
// envelope and pitch or (for an effect) its tail, then low end, grit and movement.
std::vector<std::string> words(const Desc& d, bool instrument);

}  // namespace presets::descriptors
