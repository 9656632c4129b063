#pragma once
// The demo song's singer: one additive voice that sings a list of notes with a scoop into
// each note, a delayed vibrato, a random level and decay per note and a short breath before
// each onset. The backing "oohs" and the three lead-vocal takes are built on it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "headless/demo/synthesis.h"

namespace app::demo {

struct VoiceNote {
  float start = 0;   // beats from the buffer's start (a beat is 24,000 samples)
  float length = 0;  // beats
  float pitch = 69;  // MIDI
  float cents = 0;   // detuning added to the pitch
};

// How one lead-vocal take is sung.
struct VocalRecipe {
  std::size_t length = 0;  // samples
  std::vector<VoiceNote> notes;
  std::uint32_t voice_seed = 0;
  float gain = 0;
  float upper = 0;   // weight of the upper harmonics
  float breath = 0;  // noise level before onsets
  float peak = 0;
  std::uint32_t noise_seed = 0;
  float noise = 0;  // noise-floor amplitude
};

// The three takes of the lead vocal.
VocalRecipe verse_take();
VocalRecipe chorus_take();
VocalRecipe adlib_take();

// Adds the notes into the buffer; the random state and the oscillator phase run on from note
// to note. Any thread.
void sing_notes(std::span<float> buffer, std::span<const VoiceNote> notes, std::uint32_t seed, float gain,
                float upper, float breath);
// A backing stem of n samples: one sustained note per bar from `first_bar` up to `end_bar` - 1,
// pitched by bar mod 4 from `pitches`.
Stem synth_oohs(std::size_t n, const float (&pitches)[4], int first_bar, int end_bar, std::uint32_t seed);
// One take: sung, peak-normalised, with its noise floor.
Stem render_vocal_take(const VocalRecipe& recipe);

}  // namespace app::demo
