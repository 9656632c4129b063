#pragma once
// What a plugin preset sounds like, as heard descriptors, and the tag words they give it.

#include <string>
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
  float tail_s = 0.0F;       // s
};

// The tag words of a description, in a fixed order: tone, width, then (for an instrument) its
// envelope and pitch or (for an effect) its tail, then low end, grit and movement.
std::vector<std::string> words(const Desc& d, bool instrument);

}  // namespace presets::descriptors
