#pragma once
// A playing profile turns note-ons and note-offs into voice starts, releases and fades. The
// device holds a generic profile (every key its own voice) and a fretted one (strings, frets,
// legato, noises) and uses the fretted one for instruments with strings. Both shape velocity,
// humanize and fire release samples through the shared context. Audio thread; no allocation.

#include <cstdint>

#include "engine/dsp/sampled/load.h"
#include "engine/dsp/sampled/voice.h"

namespace dsp::sampled::profile {

// The device parameters the profiles read.
struct Params {
  float release_ms = 120;
  float slide_ms = 0;
  float release_noise = 0.5f;
  float fret_noise = 0.4f;
  float humanize = 0;
  float vel_curve = 0;
  std::uint8_t string_lock = 0;
  bool legato = true;
  bool chan_strings = false;
};

// What a note became after the velocity curve and humanize.
struct Shaped {
  float velocity = 100;
  float gain = 1;
  std::uint32_t delay = 0;
  float cents = 0;
};

struct Cx {
  const load::Inst& inst;
  voice::Voices& voices;
  const Params& play;
  std::uint32_t& rng;
  std::size_t art = 0;
  std::uint64_t time = 0;

  // Starts release (release = true) or noise samples for the current articulation; how many.
  std::size_t fire(bool release, load::On trigger, int note, std::uint8_t string, float velocity,
                   float level) noexcept;
  // The next uniform number in [0, 1).
  float random() noexcept;
  // Velocity curve, humanize and gain; `timing` adds the late start and detune of plucks.
  Shaped shape(float velocity, bool timing) noexcept;
};

class Profile {
 public:
  virtual ~Profile() = default;
  virtual void reset() noexcept = 0;
  virtual void note_on(Cx& cx, int channel, int note, int velocity) noexcept = 0;
  virtual void note_off(Cx& cx, int channel, int note) noexcept = 0;
  virtual void control(Cx& cx, int channel, int controller, int value) noexcept {
    (void)cx, (void)channel, (void)controller, (void)value;
  }
};

// Releases voice i as a note-off does: held cleared, sustaining kinds released.
void release_voice(Cx& cx, std::size_t i) noexcept;

}  // namespace dsp::sampled::profile
