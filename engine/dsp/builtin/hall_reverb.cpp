/*
 * Turns both inputs into one quiet mono signal, predelays it, and runs it through a separate set
 * of parallel combs and serial all-passes for each side; the results are high-passed, cross-mixed
 * for width and added to the dry signal. prepare sizes the lines from the sample rate, and
 * set_params fits the predelay and the low cut to that rate, so it has to follow prepare, also
 * after a rate change. reset silences the lines but keeps their lengths, their positions and the
 * parameters.
 */
#include "engine/dsp/builtin/hall_reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/flush.h"

namespace dsp::builtin {

namespace {
// Delay tunings in samples at 44.1 kHz; the right channel's lines are 23 samples longer so
// the two sides decorrelate.
constexpr std::uint32_t kCombTunings[Reverb::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::uint32_t kAllPassTunings[Reverb::kAllPasses] = {556, 441, 341, 225};
constexpr std::uint32_t kSpread = 23;

// Truncates to whole samples with a floor of 1, since process reads buf[pos] with no test for an
// empty line. At 48 kHz the right side's first comb is (1116 + 23) * 48000 / 44100 = 1239.7, so
// 1239 samples.
std::size_t scaled(std::uint32_t tuning, std::uint32_t spread, float rate) {
  const double n = double(tuning + spread) * (double(rate) / 44100.0);
  return std::max<std::size_t>(1, n >= 1.0 ? static_cast<std::size_t>(n) : 1);
}
}  // namespace

Reverb::Reverb() : traces_(2, 0) {}

void Reverb::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (int c = 0; c < 2; ++c) {
    const std::uint32_t spread = c == 0 ? 0 : kSpread;
    for (std::size_t i = 0; i < kCombs; ++i) {
      ch_[c].combs[i] = Comb{std::vector<float>(scaled(kCombTunings[i], spread, rate_), 0.0f), 0, 0.0f};
    }
    for (std::size_t i = 0; i < kAllPasses; ++i) {
      ch_[c].all_passes[i] = AllPass{std::vector<float>(scaled(kAllPassTunings[i], spread, rate_), 0.0f), 0};
    }
  }
  // A quarter second of predelay at any rate.
  const double p = double(rate_) * 0.25;
  pre_.assign(p >= 1.0 ? static_cast<std::size_t>(p) : 0, 0.0f);
  pre_pos_ = 0;
  traces_.set_sample_rate(rate_);
}

void Reverb::set_params(const ParamMap& params) noexcept {
  size_ = static_cast<float>(param_or(params, "size", 0.6));
  damping_ = static_cast<float>(param_or(params, "damping", 0.4));
  width_ = static_cast<float>(param_or(params, "width", 1.0));
  mix_ = static_cast<float>(param_or(params, "mix", 0.2));
  const float seconds = static_cast<float>(param_or(params, "predelay_ms", 20.0)) * 0.001f;
  const float samples = seconds * rate_;
  const std::uint32_t n = samples >= 1.0f ? static_cast<std::uint32_t>(std::min(samples, 4.0e9f)) : 0;
  // The predelay line holds P samples; the longest delay it gives is P - 1.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max<std::size_t>(pre_.size(), 2) - 1);
  // Zero becomes one sample because process reads before it writes: an offset of 0 would fetch the
  // slot about to be overwritten, the oldest in the line.
  predelay_ = n == 0 ? 1 : std::min(n, limit);
  const float low_cut = static_cast<float>(param_or(params, "low_cut", 200.0));
  for (Biquad& s : low_cut_) s.set(BiquadKind::HighPass, rate_, low_cut, 0.707f, 0.0f);
}

void Reverb::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  if (pre_.empty()) return;
  const std::size_t n = std::min(left.size(), right.size());
  // Size 0 to 1 gives a loop gain of 0.7 to 0.98; at 1 or more the combs would no longer die away.
  const float feedback = size_ * 0.28f + 0.7f;
  const float damp = damping_ * 0.4f;
  // Width 1 gives 1 and 0, so each side keeps its own tail; width 0 gives 0.5 and 0.5, the same
  // mono tail on both.
  const float wet1 = width_ / 2.0f + 0.5f;
  const float wet2 = 0.5f - width_ / 2.0f;
  const float dry = 1.0f - mix_;
  const std::uint32_t p_len = static_cast<std::uint32_t>(pre_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i];
    const float xr = right[i];
    const float in = (xl + xr) * 0.015f;
    const float p = pre_[(pre_pos_ + p_len - std::min(predelay_, p_len)) % p_len];
    pre_[pre_pos_] = in;
    pre_pos_ = pre_pos_ + 1 == p_len ? 0 : pre_pos_ + 1;

    float out[2];
    for (int c = 0; c < 2; ++c) {
      float sum = 0.0f;
      for (Comb& comb : ch_[c].combs) {
        const float o = comb.buf[comb.pos];
        comb.store = flush(o * (1.0f - damp) + comb.store * damp);
        comb.buf[comb.pos] = p + comb.store * feedback;
        if (++comb.pos == comb.buf.size()) comb.pos = 0;
        sum += o;
      }
      float x = sum;
      for (AllPass& ap : ch_[c].all_passes) {
        const float b = ap.buf[ap.pos];
        // The input x has to be stored before the next line replaces it with the stage's output.
        ap.buf[ap.pos] = flush(x + b * 0.5f);
        x = b - x;
        if (++ap.pos == ap.buf.size()) ap.pos = 0;
      }
      out[c] = low_cut_[c].step(x);
      low_cut_[c].s1 = flush(low_cut_[c].s1);
      low_cut_[c].s2 = flush(low_cut_[c].s2);
    }
    traces_.push(0, std::max(std::fabs(xl), std::fabs(xr)));
    const float wet_l = wet1 * out[0] + wet2 * out[1];
    const float wet_r = wet1 * out[1] + wet2 * out[0];
    // Taken before mix_, so the trace shows the tail even at mix 0.
    traces_.push(1, 3.0f * std::max(std::fabs(wet_l), std::fabs(wet_r)));
    left[i] = dry * xl + mix_ * 3.0f * wet_l;
    right[i] = dry * xr + mix_ * 3.0f * wet_r;
  }
}

void Reverb::reset() noexcept {
  for (Channel& c : ch_) {
    for (Comb& comb : c.combs) comb.clear();
    for (AllPass& ap : c.all_passes) ap.clear();
  }
  std::fill(pre_.begin(), pre_.end(), 0.0f);
  for (Biquad& s : low_cut_) s.clear();
}

std::uint32_t Reverb::comb_length(int channel, std::size_t i) const noexcept {
  return static_cast<std::uint32_t>(ch_[channel & 1].combs[i].buf.size());
}

}  // namespace dsp::builtin
