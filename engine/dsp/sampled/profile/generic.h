#pragma once
// The generic playing profile: every key starts its own voice in the zone nearest the note;
// repeating a key fades the previous voice of that key. Audio thread.

#include "engine/dsp/sampled/profile/profile.h"

namespace dsp::sampled::profile::generic {

class Generic final : public Profile {
 public:
  void reset() noexcept override {}
  void note_on(Cx& cx, int channel, int note, int velocity) noexcept override;
  void note_off(Cx& cx, int channel, int note) noexcept override;
};

}  // namespace dsp::sampled::profile::generic
