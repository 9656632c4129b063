#pragma once
// The bass enhancer's panel as a view object, one per device: the low end from 20 Hz to 2 kHz
// with the band below the crossover, the live spectra of the output and of the added
// harmonics, a test note with the harmonics the device adds to it, the crossover line to
// drag, a meter of the added level and the knob strip. Main thread; the pure parts any thread.

#include <array>
#include <string>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// The test note and its 2nd, 3rd and 4th harmonics as (frequency Hz, level dB): the note at
// max(0.55 · crossover, 25) Hz and the bass level − 6 dB; each harmonic at its weight ·
// 0.5 · amount · the added gain, through the device's band limit (two high-passes at the
// crossover, two low-passes at six times it). A harmonic of no amount is −120 dB.
std::array<::panels::Vec2, 4> bass_note_bars(double freq, double harmonics, double bass_db, double rate);
// The meter's text: "—" when stopped or at −60 dB or below, else the whole dB.
std::string bass_meter_text(bool playing, double level_db);
// The header's captions LOW END, BASS and ADDED HARMONICS, `widths` wide, laid out from `x`
// 14 and then 12 points apart: the left edges of those that end before `limit`, in order (the
// row stops at the first that would not).
std::vector<float> bass_header_lefts(float x, float limit, const std::array<float, 3>& widths);

class BassPanel {
 public:
  void draw(const FxFrame& f);
  float level() const noexcept { return level_; }

 private:
  float level_ = -90;
};

}  // namespace app::inspector::panels
