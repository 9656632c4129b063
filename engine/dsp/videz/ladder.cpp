#include "engine/dsp/videz/ladder.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "engine/dsp/videz/quad.h"

namespace dsp::videz::voice {
namespace {

// Fills the matrices of `c` for the tap of `slope`, its estimate row for the sample that
// follows with coefficients `next` (whose first lines are set).
void finish(Ladder::Coefs& c, const Ladder::Coefs& next, int slope) noexcept {
  using D2 = Ladder::D2;
  // Stage i maps its input x and state z to y = G x + (1 − G) z and next state
  // 2 G x + (1 − 2 G) z; the first stage's input is u, each next one's the previous y. For
  // u = 0: y_i = Σ_{j ≤ i} Gⁱ⁻ʲ (1 − G) z_j and next_i = 2 G y_(i−1) + (1 − 2 G) z_i, so
  // next has r = 1 − 2 G on its diagonal and 2 G Gᵈ⁻¹ (1 − G) d places below it.
  const double G = c.G, r = 1 - 2 * G, t = 2 * G;
  const double p0 = 1 - G, p1 = G * p0, p2 = G * p1, p3 = G * p2;  // Gᵈ (1 − G)
  const double t0 = t * p0, t1 = t * p1, t2 = t * p2;
  // The next sample's estimate h' (G'³ z0 + G'² z1 + G' z2 + z3) of the next state, column
  // by column.
  const double e0 = next.h * next.G3, e1 = next.h * next.G2, e2 = next.h * next.G, e3 = next.h;
  const double est[4] = {e0 * r + e1 * t0 + e2 * t1 + e3 * t2, e1 * r + e2 * t0 + e3 * t1, e2 * r + e3 * t0,
                         e3 * r};
  // Row `slope` of y: Gᵈ (1 − G) d places left of the diagonal.
  const int tap = slope & 3;
  const double pw[4] = {p0, p1, p2, p3};
  for (int j = 0; j < 4; ++j) c.taps[j] = D2{j <= tap ? pw[tap - j] : 0.0, est[j]};
  c.next01[0] = D2{r, t0};
  c.next01[1] = D2{0, r};
  c.next23[0] = D2{t1, t2};
  c.next23[1] = D2{t0, t1};
  c.next23[2] = D2{r, t0};
  c.next23[3] = D2{0, r};
  const double g[4] = {c.G, c.G2, c.G3, c.G4};
  c.gain01 = D2{2 * g[0], 2 * g[1]};
  c.gain23 = D2{2 * g[2], 2 * g[3]};
  c.tap_gain = g[tap];
  c.est_gain = e0 * (2 * g[0]) + e1 * (2 * g[1]) + e2 * (2 * g[2]) + e3 * (2 * g[3]);
  c.k_next = next.k_norm;
  // Each saturator is x/9 + (8/3) x / (x² + 3) on its input clamped to ±3, so the gain after
  // it folds into its two terms: the input gain after the mixer's, 1.6 G⁴ (the feedback's
  // view of the fourth stage) after the ladder's input saturator.
  const float a16 = 1.6f * c.G4f;
  c.in_q = c.in_gain * (8.0f / 3);
  c.in_l = c.in_gain * (1.0f / 9);
  c.y_q = a16 * (8.0f / 3);
  c.y_l = a16 * (1.0f / 9);
  c.f_gain = float(c.est_gain);
  c.k_gain = float(c.k_next * c.est_gain);
}

}  // namespace

float Ladder::prepare(Coefs* co, const float* oct, float k, float bass, float rate4, int slope) noexcept {
  quad::F4 c;
  std::memcpy(&c, oct, sizeof c);
  const quad::F4 fc =
      quad::min(quad::max(kMiddleC * quad::exp2_fast(c), quad::splat(8.0f)), quad::splat(0.45f * rate4));
  const quad::F4 g = quad::tan(std::numbers::pi_v<float> *
                               quad::min(quad::max(fc / rate4, quad::splat(1e-6f)), quad::splat(0.49f)));
  const quad::F4 G = g / (1 + g), h = 1 / (1 + g), G2 = G * G, G4 = G2 * G2;
  const quad::F4 norm = 1 / (1 + k * G4);
  for (std::size_t j = 0; j < 4; ++j) {
    Coefs& o = co[j];
    o.G = G[j];
    o.h = h[j];
    o.G2 = G2[j];
    o.G3 = double(G2[j]) * double(G[j]);
    o.G4 = G4[j];
    o.G4f = G4[j];
    o.k_norm = k * norm[j];
    o.in_gain = (1 + k * bass) * norm[j];
  }
  // The last sample's estimate row is never read: each output sample starts its estimate
  // afresh from the state.
  for (std::size_t j = 0; j < 4; ++j) finish(co[j], co[j < 3 ? j + 1 : 3], slope);
  return fc[3];
}

void Ladder::clear() noexcept {
  s_[0] = s_[1] = s_[2] = s_[3] = 0;
  y4_ = 0;
}

void Ladder::run(const Coefs* cs, const float* feedback, const float* mix, float* taps,
                 std::size_t n) noexcept {
  const auto clamp3 = [](float x) { return std::min(std::max(x, -3.0f), 3.0f); };
  double s0 = s_[0], s1 = s_[1], s2 = s_[2], s3 = s_[3];
  float y4 = y4_, y16 = 1.6f * y4;
  for (std::size_t i = 0; i < n; ++i) {
    const Coefs* c4 = cs + 4 * i;
    // Each saturator is x/9 + (8/3) x / (x² + 3) on its input clamped to ±3 (the same
    // rational as x (x² + 27) / (9 x² + 27)), so the gain after it and the sum that follows
    // fold into its two terms.
    const float pfb = feedback[i];
    const float fb_q = pfb * (8.0f / 3), fb_l = pfb * (1.0f / 9);
    // The estimate: the stages' part of the fourth output before the input arrives,
    // h (G³ s0 + G² s1 + G s2 + s3), so that y4 = G⁴ u + estimate and the input is
    // sat(((1 + k bass) x − k estimate) / (1 + k G⁴)). The next sample's estimate is the
    // state's part (a row times the state, which does not wait on u) plus a gain times u.
    const double est0 = c4[0].h * (c4[0].G3 * s0 + c4[0].G2 * s1 + c4[0].G * s2 + s3);
    float est_f = float(est0), k_est = float(c4[0].k_norm * est0);
    for (std::size_t j = 0; j < 4; ++j) {
      const Coefs& c = c4[j];
      // The tap and the next estimate for input 0.
      const D2 fr = c.taps[0] * s0 + c.taps[1] * s1 + (c.taps[2] * s2 + c.taps[3] * s3);
      const float e16 = 1.6f * est_f;
      // Feedback: pfb sat(1.6 y4) added to the driven mix.
      float v = mix[4 * i + j];
      if (pfb != 0) {
        const float f = clamp3(y16);
        v = fb_q * f / (f * f + 3) + (fb_l * f + v);
      }
      // The mixer's saturator, then the ladder's input.
      const float x = clamp3(v);
      const float w = c.in_q * x / (x * x + 3) + (c.in_l * x - k_est);
      // The ladder's input saturator. The fourth stage in closed form (G⁴ u + estimate)
      // feeds the next sample's feedback without waiting for the four stages in series.
      const float uc = clamp3(w);
      const float uq = uc / (uc * uc + 3);
      y16 = c.y_q * uq + (c.y_l * uc + e16);
      const float u = (8.0f / 3) * uq + uc * (1.0f / 9);
      y4 = c.G4f * u + est_f;
      const double ud = u;
      const D2 n01 = c.next01[0] * s0 + c.next01[1] * s1 + c.gain01 * ud;
      const D2 n23 =
          c.next23[0] * s0 + c.next23[1] * s1 + (c.next23[2] * s2 + c.next23[3] * s3) + c.gain23 * ud;
      s0 = n01[0];
      s1 = n01[1];
      s2 = n23[0];
      s3 = n23[1];
      taps[4 * i + j] = float(fr[0] + c.tap_gain * ud);
      est_f = float(fr[1]) + c.f_gain * u;
      k_est = float(c.k_next * fr[1]) + c.k_gain * u;
    }
  }
  s_[0] = s0;
  s_[1] = s1;
  s_[2] = s2;
  s_[3] = s3;
  y4_ = y4;
}

}  // namespace dsp::videz::voice
