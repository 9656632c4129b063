#pragma once
// Tempo and meter over time: a pure value built from the project when needed. This form
// holds one tempo and one time signature for the whole song; the conversions keep the
// signatures that a map of tempo and signature changes will have, so callers need not change.

#include <cstdint>

namespace tempo {

class TempoMap {
 public:
  // Tick kinds of the click grid.
  enum class TickKind : std::uint8_t { bar = 0, beat = 1, subdivision = 2 };

  struct Tick {
    TickKind kind = TickKind::bar;
    double time = 0;  // seconds from the song's start
  };

  struct Meter {
    double bpm = 120;
    std::uint32_t sig_num = 4;
    std::uint32_t sig_den = 4;
  };

  // A bpm that is not finite gives 120, else it is limited to 20..999; numerator and
  // denominator are limited to 1..64 (0 gives 1).
  TempoMap(double bpm, std::uint32_t sig_num, std::uint32_t sig_den) noexcept;

  // Tempo and signature at a position in samples.
  Meter at_sample(std::uint64_t position, double sample_rate) const noexcept;

  double sec_to_beat(double seconds) const noexcept;
  double beat_to_sec(double beat) const noexcept;
  double beats_between(double from_seconds, double to_seconds) const noexcept;
  double bar_to_beat(double bar) const noexcept;  // bars counted from 0
  double beat_to_bar(double beat) const noexcept;

  // The next click tick at or after `seconds`: every beat, or `subdivision` ticks per beat
  // (a subdivision below 2 counts as 1); a bar's first tick has kind bar.
  Tick next_tick(std::uint32_t subdivision, double seconds) const noexcept;

 private:
  double bpm_;
  std::uint32_t sig_num_;
  std::uint32_t sig_den_;
};

}  // namespace tempo
