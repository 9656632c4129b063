/*
 * Splits each frame into mid and side, optionally high-passes the side, scales it and rebuilds
 * left and right. The same loop feeds the output rings and the running averages from which
 * correlation and width are computed once per block. The side filters are designed in set_params
 * at the rate prepare saved, so prepare has to come first.
 */
#include "engine/dsp/more/imager.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::more {

Imager::Imager() : traces_(0, 2) {}

void Imager::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Imager::set_params(const ParamMap& params) noexcept {
  width_ = fx::read(params, "width", 1.0f);
  const float mono_below = fx::read(params, "mono_below", 0.0f);
  // Below 20 the filters are bypassed, yet still designed at the 20 Hz floor, so their frequency
  // is never zero.
  mono_low_ = mono_below >= 20.0f;
  for (Biquad& s : side_hp_) s.set(BiquadKind::HighPass, rate_, dsp::fmaxf(mono_below, 20.0f), 0.707f, 0.0f);
  out_gain_ = fx::db_to_gain(fx::read(params, "output_db", 0.0f));
}

void Imager::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float a = 1.0f - std::exp(-1.0f / (0.15f * rate_));
  tap::Ring& ring_l = traces_.tap->ring(0);
  tap::Ring& ring_r = traces_.tap->ring(1);
  float peak_l = 0.0f, peak_r = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    float side = (left[i] - right[i]) * 0.5f;
    if (mono_low_) side = side_hp_[1].step(side_hp_[0].step(side));
    const float mid = (left[i] + right[i]) * 0.5f;
    const float scaled = width_ * side;
    // Width 0 sends mid to both sides; width 1 with the filters off restores the input, since mid
    // + side is left and mid - side is right.
    const float ol = (mid + scaled) * out_gain_;
    const float orr = (mid - scaled) * out_gain_;
    left[i] = ol;
    right[i] = orr;
    ring_l.write(ol);
    ring_r.write(orr);
    // The first three are taken after the output gain and the last two before it. Each meter is a
    // ratio within one group, so the gain cancels out.
    const float values[5] = {ol * orr, ol * ol, orr * orr, mid * mid, scaled * scaled};
    for (int k = 0; k < 5; ++k) avg_[k] += a * (values[k] - avg_[k]);
    peak_l = dsp::fmaxf(peak_l, std::fabs(ol));
    peak_r = dsp::fmaxf(peak_r, std::fabs(orr));
  }
  for (float& v : avg_) v = flush(v);
  for (Biquad& s : side_hp_) {
    s.s1 = flush(s.s1);
    s.s2 = flush(s.s2);
  }
  const float norm = std::sqrt(avg_[1] * avg_[2]);
  // Identical channels read 1 and inverted ones -1. Near silence the result is 0 instead of a
  // division by almost nothing, and the clamp absorbs rounding.
  traces_.tap->set_bin(0, norm > 1e-12f ? std::clamp(avg_[0] / norm, -1.0f, 1.0f) : 0.0f);
  // Averages of 0.01 for mid and 0.0001 for side read -20 dB; the floor on side keeps the
  // logarithm finite for a mono signal.
  traces_.tap->set_bin(
      1, avg_[3] > 1e-12f ? 10.0f * std::log10(dsp::fmaxf(avg_[4], 1e-12f) / avg_[3]) : -120.0f);
  traces_.tap->set_bin(2, peak_l);
  traces_.tap->set_bin(3, peak_r);
}

void Imager::reset() noexcept {
  for (Biquad& s : side_hp_) s.clear();
  avg_.fill(0.0f);
}

}  // namespace dsp::more
