#pragma once
// A sung-like test voice: a glottal pulse train (Rosenberg pulses, differentiated for the lip
// radiation) through three vowel formants, with vibrato and optional glides between notes;
// and the measure of its pitch through the analysis library's tracker. Header only; for
// tests and benchmarks.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/dsp/biquad.h"

namespace test {

struct SungNote {
  double midi;  // the sung pitch, fractions allowed (a detuned note)
  double seconds;
  double glide_s = 0;  // time spent sliding in from the previous note
};

struct SungShape {
  double vibrato_cents = 0;
  double vibrato_hz = 5.5;
  double formant_scale = 1;  // 1.2 moves every formant up by a fifth of its frequency
  double amp = 0.3;
};

inline std::vector<float> sung_voice(std::span<const SungNote> notes, double rate, SungShape shape = {}) {
  std::size_t total = 0;
  for (const SungNote& n : notes) total += static_cast<std::size_t>(n.seconds * rate);
  std::vector<float> out(total);
  double phase = 0, prev_midi = notes.empty() ? 60 : notes.front().midi, last = 0;
  std::size_t at = 0;
  double t = 0;
  for (const SungNote& note : notes) {
    const auto len = static_cast<std::size_t>(note.seconds * rate);
    const double from = prev_midi;
    for (std::size_t i = 0; i < len; ++i, ++at, t += 1.0 / rate) {
      const double local = double(i) / rate;
      double midi = note.midi;
      if (note.glide_s > 0 && local < note.glide_s) midi = from + (note.midi - from) * (local / note.glide_s);
      midi += shape.vibrato_cents / 100.0 * std::sin(2 * std::numbers::pi * shape.vibrato_hz * t);
      phase += 440.0 * std::exp2((midi - 69.0) / 12.0) / rate;
      phase -= std::floor(phase);
      // Rosenberg pulse: 40 % rising, 16 % falling, closed for the rest of the period.
      double g = 0;
      if (phase < 0.4) {
        g = 0.5 * (1 - std::cos(std::numbers::pi * phase / 0.4));
      } else if (phase < 0.56) {
        g = std::cos(std::numbers::pi * (phase - 0.4) / 0.32);
      }
      out[at] = static_cast<float>(g - last);
      last = g;
    }
    prev_midi = note.midi;
  }
  // An "ah": formants at 730, 1090 and 2440 Hz.
  const double formants[3][2] = {{730, 1.0}, {1090, 0.5}, {2440, 0.25}};
  std::vector<float> voiced(total, 0.0f);
  for (const auto& f : formants) {
    dsp::Biquad bp;
    bp.set(dsp::BiquadKind::BandPass, static_cast<float>(rate),
           static_cast<float>(f[0] * shape.formant_scale), 6.0f, 0.0f);
    for (std::size_t i = 0; i < total; ++i) voiced[i] += static_cast<float>(f[1]) * bp.step(out[i]);
  }
  double peak = 1e-9;
  for (float v : voiced) peak = std::max(peak, double(std::fabs(v)));
  for (float& v : voiced) v = static_cast<float>(v / peak * shape.amp);
  return voiced;
}

// The median pitch (as a MIDI number) of x between two times, from the YIN tracker; 0 when
// nothing in the span is voiced.
inline double median_midi(std::span<const float> x, double rate, double from_s, double to_s) {
  const analysis::PitchTrack track = analysis::pitch_track(x, static_cast<float>(rate));
  std::vector<double> found;
  for (std::size_t j = 0; j < track.hz.size(); ++j) {
    const double at = double(j * track.hop) / rate;
    if (at < from_s || at > to_s || track.hz[j] <= 0) continue;
    found.push_back(69.0 + 12.0 * std::log2(track.hz[j] / 440.0));
  }
  if (found.empty()) return 0;
  std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2), found.end());
  return found[found.size() / 2];
}

}  // namespace test
