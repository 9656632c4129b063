#pragma once
// The demo singer: sung guide takes without a microphone. A melody is rendered into a mono
// buffer with a voice-like tone, small human differences drawn from a seeded generator
// (level, timing, pitch, loudness, breath noise) and optional flaws per phrase, so that
// several passes of one melody differ the way real takes do. Any thread; deterministic for a
// song, rate, seed and flaw list.

#include <cstdint>
#include <vector>

namespace takes::synth {

struct SungNote {
  float start = 0;   // beats from the song's start
  float length = 0;  // beats
  float pitch = 69;  // MIDI note number (69 = A4)
};

struct Song {
  std::vector<std::vector<SungNote>> phrases;  // each holds at least one note
  float bpm = 120;

  // The built-in verse: four phrases of four notes over 32 beats.
  static Song verse(float bpm);
};

// One simulated singing error in one phrase.
enum class FlawKind : std::uint32_t {
  pitch = 0,
  late = 1,
  click = 2,
  missed_note = 3,
  short_note = 4,
  clipped = 5
};

struct Flaw {
  std::uint64_t phrase = 0;
  FlawKind kind = FlawKind::pitch;
  float amount = 0;  // cents for pitch, seconds for late; unused by the others
};

// The song sung at `rate` Hz, rounded up to whole groups of four beats.
std::vector<float> sing(const Song& song, std::uint32_t rate, std::uint32_t seed,
                        const std::vector<Flaw>& flaws);

}  // namespace takes::synth
