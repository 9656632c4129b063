#pragma once
// What one frame of the equaliser panel works out before it draws (shared by the panel's
// sources only).

#include <array>

#include "app/features/inspector/panels/eq_panel.h"
#include "panels/theme.h"

namespace dsp::tap {
class FxTap;
}

namespace app::inspector::eq {

struct EqPanel::Ctx {
  const EqFrame& f;
  const model::Plugin& device;
  bool wide = false;
  bool one_row = false;  // the band strip in one row (wide and room for every control)
  EqAxes axes{};
  Rect header{}, strip{};
  // The device's parameters with the pending edits over them, and what they say.
  dsp::ParamMap params{};
  std::array<dsp::eq::BandCfg, dsp::eq::k_bands> bands{};
  double scale = 1;
  double rate = 48000;
  const dsp::tap::FxTap* tap = nullptr;
  // Each band's dynamic gain now (dB); zero while stopped.
  std::array<double, dsp::eq::k_bands> live{};

  double solo() const noexcept {
    auto it = params.find("solo_band");
    return it == params.end() ? 0.0 : it->second;
  }
  // A band's colour: grey while the device is bypassed, and for curves while the band is.
  ::panels::theme::Color band_colour(int band, bool curve) const noexcept;
};

}  // namespace app::inspector::eq
