#pragma once
// Halftime / Stutter (registry type "halftime"): a tempo-synced rhythm effect. It keeps six
// seconds of its input in a history and, in windows laid on the beat grid (window w covers
// beats w x length_beats … (w + 1) x length_beats), plays that history at half speed, repeats
// the window's first slice, plays each slice backwards or slows the window to a halt. Bit
// (w mod 8) of `pattern` and `active` say whether window w is affected; every jump is
// crossfaded over `smooth_ms`; the wet amount glides over 5 ms. No latency.
//
// Tap: traces 0 input peak, 1 output peak (about 120 points a second); bins, from the block's
// last sample: 0 phase in the window (0..1), 1 playback position as a fraction of the window,
// 2 the window's place among the eight of the pattern, 3 the wet amount, 4 the window length
// in seconds, 5 1 when the window had to be shortened to fit the history.
// Threads as every Processor.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::vocal_rhythm::halftime {

class Halftime final : public Processor {
 public:
  Halftime();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // The history at a fractional count position (in `written` units), clamped to the span
  // that holds input; Catmull-Rom between samples. Audio thread.
  std::pair<float, float> read_at(double position) const noexcept;

  // Applied parameters, for tests and the panel's expectations.
  int mode() const noexcept { return mode_; }
  double length_beats() const noexcept { return length_beats_; }
  double slice_beats() const noexcept { return slice_beats_; }
  bool active() const noexcept { return active_; }
  std::uint32_t pattern() const noexcept { return pattern_; }
  float mix() const noexcept { return mix_; }
  float smooth_ms() const noexcept { return smooth_ms_; }
  std::size_t history_length() const noexcept { return history_l_.size(); }

 private:
  static constexpr std::int64_t k_no_window = std::numeric_limits<std::int64_t>::min();

  // The play position, step per sample, gain and slice of a sample `e` samples into a window
  // that starts at `start` and is `len` samples long, in the current mode.
  struct Voice {
    double position;
    double step;
    float gain;
    std::int64_t slice;
  };
  Voice voice_at(double e, double start, double len) const noexcept;
  void start_fade(const Voice& outgoing) noexcept;

  tap::Traces traces_;
  std::vector<float> history_l_, history_r_;
  std::uint64_t mask_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t origin_ = 0;

  // Applied parameters.
  int mode_ = 0;
  double length_beats_ = 4;
  double slice_beats_ = 0.25;
  bool active_ = true;
  std::uint32_t pattern_ = 255;
  float mix_ = 1;
  float smooth_ms_ = 4;

  std::int64_t window_index_ = k_no_window;
  double window_start_ = 0;
  double window_len_ = 1;
  std::int64_t slice_index_ = 0;
  double free_beat_ = 0;
  std::int64_t expected_pos_ = -1;
  double last_beat_ = 0;
  double fade_pos_ = 0, fade_step_ = 0;
  float fade_gain_ = 0;
  std::uint32_t fade_left_ = 0, fade_len_ = 1;
  float wet_ = 1;
  float wet_coef_ = 0;
  float rate_ = 48000;
  bool running_ = false;
  bool window_on_ = true;
  bool capped_ = false;
};

}  // namespace dsp::vocal_rhythm::halftime
