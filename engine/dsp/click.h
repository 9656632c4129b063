#pragma once
// Click: the metronome as a device on a track of its own. While the transport runs it adds
// a click on every tick of the tempo and meter (every beat, or every subdivision of a
// beat), the first tick of each bar accented, in one of four sounds.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/dsp/processor.h"

namespace dsp::click {

enum class Sound : std::uint8_t { beep = 0, wood = 1, tick = 2, bell = 3 };

// Kinds of tick: a bar's first tick, a beat, a subdivision tick between beats.
enum class TickKind : std::uint8_t { bar = 0, beat = 1, subdivision = 2 };

struct Tick {
  std::uint64_t sample = 0;  // transport position in samples
  TickKind kind = TickKind::bar;
};

// One click being played.
struct Voice {
  std::uint32_t remaining = 0;  // samples left; 0 = silent
  std::uint32_t elapsed = 0;
  std::uint32_t length = 0;
  float gain = 0;
  float freq = 0;          // Hz
  std::uint32_t seed = 0;  // noise generator of the Tick sound
  Sound sound = Sound::beep;

  // The voice's next output sample (audio thread).
  float render(float rate) noexcept;
};

// The next tick at or after transport sample `from`: from the context's tempo map when it
// has one, else from its bpm and signature. None when four tries find no tick at or after
// `from` (a grid too fine for the sample rate).
std::optional<Tick> next_tick(std::uint32_t subdivision, const BlockCtx& ctx, std::uint64_t from,
                              double rate) noexcept;

class Click final : public Processor {
 public:
  Click();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override;
  // Clicks come only while the transport plays: none once the last one has rung out; while
  // one sounds, it does not say.
  float longest_silent_gap() const noexcept override;

 private:
  void start_click(TickKind kind) noexcept;

  Voice voices_[2];
  std::uint32_t next_voice_ = 0;
  std::shared_ptr<tap::FxTap> tap_;
  float rate_ = 48000;
  float accent_db_ = 6;
  std::uint32_t subdivision_ = 1;
  float level_;
  Sound sound_ = Sound::beep;
  bool accent_ = true;
};

}  // namespace dsp::click
