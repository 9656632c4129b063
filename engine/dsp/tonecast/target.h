#pragma once
// The captured target sections that Tonecast devices play for A/B listening, by asset id. Each
// session (an engine's live one, an offline render's) keeps one set, filled by whoever owns the
// project's audio and offered to its devices (install_prebuilt); devices only read, and never
// from the audio thread (one mutex guards the map).

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"

namespace tonecast::rig {

struct TargetAudio {
  std::vector<float> samples;  // mono
  float rms = 0.000001f;       // the loudness reference: RMS of the louder half of 2048-sample chunks
};

class Targets {
 public:
  // Measures and stores a section under the id, replacing an earlier one.
  void target_put(const std::string& id, std::vector<float> samples);
  std::shared_ptr<const TargetAudio> target_get(std::string_view id) const;
  bool target_known(std::string_view id) const { return target_get(id) != nullptr; }
  // Forgets every section (a device that took one keeps its own share).
  void targets_clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const TargetAudio>, std::less<>> entries_;
};

// The session's targets as a device takes them (Tonecast keeps them; every other device
// ignores the value).
struct TargetsOffer final : dsp::Prebuilt {
  explicit TargetsOffer(std::shared_ptr<const Targets> t) : targets(std::move(t)) {}
  std::shared_ptr<const Targets> targets;
};

}  // namespace tonecast::rig
