#pragma once
// The Retro panel as a view object, one per device: six module cards (noise, wobble, distort,
// digital, space, magnetic), each with a small picture of what its module does at its amount
// and its amount knob, and a strip with the noise type and seven global knobs. The pictures
// are remade only when a fingerprint of their inputs changes. Main thread; the pure parts any
// thread.

#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// What a card's picture shows, from the amount a (the module's value × the master) and the
// settings it needs; points in the picture rectangle `r`.
struct RetroInputs {
  double amount = 0;
  int noise_type = 0;
  double wobble_rate = 0.6, bits = 10, rate_hz = 12000;
};
std::vector<::panels::Vec2> retro_picture(int card, const RetroInputs& in, ::panels::Rect r);
// The NOISE card's knob word by noise type.
const char* retro_noise_word(int type) noexcept;

class RetroPanel {
 public:
  void draw(const FxFrame& f);
  int computed() const noexcept { return computed_; }

 private:
  int computed_ = 0;
};

}  // namespace app::inspector::panels
