#pragma once
// The Voice device's panel as a view object, one per device: the sung and output pitch over
// the last seconds, a picture of the voice's envelope and harmonics before and after the
// shift, the pitch and formant knobs with words for what they do, and the quantize, robot and
// mode controls with three knobs. It keeps the pitch view and the trace buffers. Main thread;
// the pure parts any thread.

#include <string>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "app/features/inspector/panels/tune_panel.h"

namespace app::inspector::panels {

// The picture's vowel-like envelope level (dB) and its height 0..1 at a frequency.
double voice_envelope_db(double hz) noexcept;
double voice_envelope_height(double hz) noexcept;
// How many harmonics of f0 (times a shift ratio) the picture draws: k < 80 and below 8 kHz.
int voice_harmonic_count(double f0) noexcept;
// The label of the pitch grid's row of MIDI note `note` ("C4", "D4", "E4"), or empty: every C,
// D and E too while the view spans under 20 semitones of a plot `plot_height` high.
std::string voice_grid_label(int note, float span, float plot_height);
// The knob texts and the words under them.
std::string voice_pitch_text(double pitch, bool robot, double robot_note);
std::string voice_formant_text(double formant);
const char* voice_pitch_word(double pitch) noexcept;
const char* voice_formant_word(double formant) noexcept;

class VoicePanel {
 public:
  void draw(const FxFrame& f);
  const PitchView& view() const noexcept { return view_; }

 private:
  PitchView view_;
  std::vector<float> sung_, out_;
};

}  // namespace app::inspector::panels
