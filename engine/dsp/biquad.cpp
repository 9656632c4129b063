/*
 * Designs the coefficients of one filter section. The clamped frequency, the Q and the gain are
 * reduced to a few shared terms, the switch builds six raw coefficients from them, and one
 * division at the end scales them for step and process, which assume a leading feedback
 * coefficient of 1.
 */
#include "engine/dsp/biquad.h"

#include <cmath>
#include <numbers>

namespace dsp {

void Biquad::set(BiquadKind kind, float sample_rate, float freq_hz, float q, float gain_db) noexcept {
  constexpr float kMinFreq = 10.0f;
  constexpr float kMinQ = 0.05f;
  // Below about 20.4 Hz of sample rate the range is empty; the upper bound wins so the
  // design stays under Nyquist. NaN input falls to the lower bound.
  const float top = 0.49f * sample_rate;
  float f = freq_hz > kMinFreq ? freq_hz : kMinFreq;
  if (f > top) f = top;
  const float w0 = 2.0f * std::numbers::pi_v<float> * f / sample_rate;
  const float c = std::cos(w0);
  const float s = std::sin(w0);
  const float alpha = s / (2.0f * (q > kMinQ ? q : kMinQ));
  // Dividing by 40 makes this the square root of the linear gain, as Peak and the shelves apply it
  // twice: 12 dB gives about 1.995, whose square is about 3.98.
  const float a = std::pow(10.0f, gain_db / 40.0f);

  float nb0, nb1, nb2, na0, na1, na2;
  switch (kind) {
    case BiquadKind::LowPass:
      // Both coefficient sums come to 2 - 2c, so the gain at 0 Hz is exactly 1.
      nb0 = (1.0f - c) / 2.0f;
      nb1 = 1.0f - c;
      nb2 = nb0;
      na0 = 1.0f + alpha;
      na1 = -2.0f * c;
      na2 = 1.0f - alpha;
      break;
    case BiquadKind::HighPass:
      nb0 = (1.0f + c) / 2.0f;
      nb1 = -(1.0f + c);
      nb2 = nb0;
      na0 = 1.0f + alpha;
      na1 = -2.0f * c;
      na2 = 1.0f - alpha;
      break;
    case BiquadKind::Peak:
      // At 0 dB a is 1 and the two sets are equal, so the section passes the signal unchanged.
      nb0 = 1.0f + alpha * a;
      nb1 = -2.0f * c;
      nb2 = 1.0f - alpha * a;
      na0 = 1.0f + alpha / a;
      na1 = -2.0f * c;
      na2 = 1.0f - alpha / a;
      break;
    case BiquadKind::LowShelf: {
      // At 0 Hz the sums are 4a²(1 - c) over 4(1 - c), the full gain a²; at Nyquist the ratio is
      // 1. HighShelf mirrors this.
      const float k = 2.0f * std::sqrt(a) * alpha;
      nb0 = a * ((a + 1.0f) - (a - 1.0f) * c + k);
      nb1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c);
      nb2 = a * ((a + 1.0f) - (a - 1.0f) * c - k);
      na0 = (a + 1.0f) + (a - 1.0f) * c + k;
      na1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * c);
      na2 = (a + 1.0f) + (a - 1.0f) * c - k;
      break;
    }
    case BiquadKind::HighShelf: {
      const float k = 2.0f * std::sqrt(a) * alpha;
      nb0 = a * ((a + 1.0f) + (a - 1.0f) * c + k);
      nb1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c);
      nb2 = a * ((a + 1.0f) + (a - 1.0f) * c - k);
      na0 = (a + 1.0f) - (a - 1.0f) * c + k;
      na1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c);
      na2 = (a + 1.0f) - (a - 1.0f) * c - k;
      break;
    }
    case BiquadKind::BandPass:
    default:
      // The gain is 1 at the centre and 0 at both 0 Hz and Nyquist.
      nb0 = alpha;
      nb1 = 0.0f;
      nb2 = -alpha;
      na0 = 1.0f + alpha;
      na1 = -2.0f * c;
      na2 = 1.0f - alpha;
      break;
  }
  b0 = nb0 / na0;
  b1 = nb1 / na0;
  b2 = nb2 / na0;
  a1 = na1 / na0;
  a2 = na2 / na0;
}

}  // namespace dsp
