#pragma once
// The captured target sections that Tonecast devices play for A/B listening, shared across
// the process by asset id. Filled by whoever owns the project's audio; devices only read, and
// never from the audio thread (one mutex guards the map).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tonecast::rig {

struct TargetAudio {
  std::vector<float> samples;  // mono
  float rms = 0.000001f;       // the loudness reference: RMS of the louder half of 2048-sample chunks
};

// Measures and stores a section under the id, replacing an earlier one.
void target_put(const std::string& id, std::vector<float> samples);
std::shared_ptr<const TargetAudio> target_get(std::string_view id);
bool target_known(std::string_view id);

}  // namespace tonecast::rig
