#pragma once
// Vocal Tune's panel as a view object, one per device: the pitch scope (sung, tuned and target
// pitch over the last seconds on a semitone grid of the scale), the note read-out with its
// cents error, the key strip of twelve notes that builds a custom scale, the mode, key, scale,
// key-follow and voice controls, five knobs and, wide, the field row. It keeps the pitch view
// and the read-out's hold. Main thread; the pure parts any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::inspector::panels {

// A key-strip click: on (1) → off (0) → bypass (2) → on.
std::uint8_t next_note_state(std::uint8_t state) noexcept;
// The cents line and its colour: "in tune" within ±0.5, else "+12 cents"; green to 10,
// yellow to 25, red beyond.
std::string cents_text(double cents);
::panels::theme::Color cents_colour(double cents) noexcept;
// A knob's text: the hard-tune texts ("0 ms", "0 %", "100 %") for the knobs it overrides.
std::string tune_knob_text(std::string_view key, double value, bool hard);
// The pitch view's target: the centre of the voiced points (above 1) of the traces and their
// extent plus `room` semitones, at least `least`; none when nothing is voiced.
struct PitchView {
  float centre = 0, span = 0;
};
std::optional<PitchView> pitch_view_target(std::span<const float> sung, std::span<const float> tuned,
                                           float room, float least);

class TunePanel {
 public:
  void draw(const FxFrame& f);
  const PitchView& view() const noexcept { return view_; }
  float hold() const noexcept { return hold_; }

 private:
  PitchView view_;
  float held_note_ = 0, held_cents_ = 0, held_moved_ = 0, hold_ = 0;
  std::vector<float> sung_, tuned_, target_;
};

}  // namespace app::inspector::panels
