#pragma once
// The dry signal a capture assumes went into the amp (its excitation): the built-in
// performance of plucked strings through a modelled pickup, the plucked-string voice itself,
// and the level measure the capture and the rig share. Pure; any thread; offline only.
// The excitations a capture derives from its target or from a DI sit with the capture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tonecast::excite {

struct Segment {
  std::uint64_t start = 0;   // samples
  std::uint64_t length = 0;  // samples
  float f0 = 0;              // Hz; 0 when no frequency is known
};

struct Excitation {
  std::vector<float> audio;  // mono, at the rate it was made for
  std::vector<Segment> segments;
  std::string label;         // "di" or "built-in"
  bool true_pair = false;    // a DI aligned sample by sample with the target
  bool from_target = false;  // a performance replayed from the target
};

// Lowest and highest frequency in Hz that the captured part plays.
using Register = std::pair<float, float>;

// The level in dB of the louder stretches: the mean power of the blocks of 1024 samples (the
// last one may be shorter) within 30 dB of the block at the top twentieth; -120 with no
// sample at all, -200 when nothing is kept.
float active_rms_db(std::span<const float> x);

// The indices in [from, to) of the note segments (each a non-empty list of MIDI notes) whose
// first note, at 440 × 2^((p - 69) / 12) Hz, lies from 0.6 × the register's lowest to 1.7 ×
// its highest frequency, both ends kept; every index when no register is known.
std::vector<std::size_t> notes_in_register(std::span<const std::vector<int>> pitches,
                                           const std::optional<Register>& reg, std::size_t from,
                                           std::size_t to);

// Filters like a magnetic pickup, in place.
void pickup(std::span<float> x, bool bass, float rate);

// Adds one plucked string into `buf` from `offset`. `noise`: the generator state, shared
// across the notes of one performance. `mute` 0 rings open, 1 damps fully.
void pluck(std::span<float> buf, std::size_t offset, bool bass, std::uint32_t& noise, float rate, float freq,
           float level, float seconds, float mute);

// The fixed performance, the events near the register when enough of them lie there,
// through the pickup at an active level of -24 dB.
Excitation built_in(bool bass, const std::optional<Register>& reg, float rate);

}  // namespace tonecast::excite
