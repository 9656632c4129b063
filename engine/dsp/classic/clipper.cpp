#include "engine/dsp/classic/clipper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/dot.h"
#include "engine/dsp/fast_exp.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/vector_math.h"

namespace dsp::classic {

namespace {

// Modified Bessel function of the first kind, order 0, by its series (39 terms).
double bessel_i0(double x) noexcept {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 39; ++k) {
    term *= (x / 2.0) / k;
    sum += term * term;
  }
  return sum;
}

}  // namespace

Clipper::Clipper() : traces_(3, 0) {
  // Windowed-sinc low-pass at an eighth of the oversampled rate (the host Nyquist).
  constexpr double kBeta = 7.9;
  std::array<double, kDownTaps> h{};
  double sum = 0.0;
  for (std::size_t i = 0; i < kDownTaps; ++i) {
    const double c = static_cast<double>(i) - 64.0;
    const double sinc = c == 0.0 ? 0.25 : std::sin(c * std::numbers::pi / 4.0) / (c * std::numbers::pi);
    const double e = 2.0 * static_cast<double>(i) / 128.0 - 1.0;
    h[i] = sinc * bessel_i0(kBeta * std::sqrt(std::max(1.0 - e * e, 0.0))) / bessel_i0(kBeta);
    sum += h[i];
  }
  for (std::size_t i = 0; i < kDownTaps; ++i) down_taps_[i] = static_cast<float>(h[i] / sum);
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t j = 0; j < kPhaseTaps; ++j) {
      const std::size_t i = 4 * j + p;
      // Reversed: entry 32 - j multiplies v[n - j], so the window reads forward.
      up_taps_[p][kPhaseTaps - 1 - j] = i < kDownTaps ? 4.0f * down_taps_[i] : 0.0f;
    }
  }
  for (std::size_t j = 0; j < kPhaseTaps; ++j)
    up_phases_[j] = Frame{up_taps_[0][j], up_taps_[1][j], up_taps_[2][j], up_taps_[3][j]};
  reset();
}

void Clipper::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  for (Glide* g : {&input_, &output_, &ceiling_, &shape_, &delta_}) g->set_time(0.02f, sample_rate);
  release_ = fx::env_coef(0.005f, sample_rate);
  env_decay_ = fx::env_coef(0.06f, sample_rate);
  traces_.set_sample_rate(sample_rate);
  reset();
  primed_ = false;
}

void Clipper::set_params(const ParamMap& params) noexcept {
  input_.target = fx::db_to_gain(fx::read(params, "input_db", 0.0f));
  output_.target = fx::db_to_gain(fx::read(params, "output_db", 0.0f));
  ceiling_.target = fx::db_to_gain(dsp::fminf(fx::read(params, "ceiling_db", -1.0f), 0.0f));
  shape_.target = std::clamp(fx::read(params, "shape", 0.3f), 0.0f, 1.0f);
  delta_.target = fx::read(params, "delta", 0.0f) > 0.5f ? 1.0f : 0.0f;
  if (!primed_) {
    for (Glide* g : {&input_, &output_, &ceiling_, &shape_, &delta_}) g->snap();
    primed_ = true;
  }
}

void Clipper::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  float* io[2] = {left.data(), right.data()};
  float most_clipped = 0.0f;
  float most_input = 0.0f;
  // The meters' values of a chunk go to the traces together.
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> in_level, clip_amount, output_peak;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t end = std::min(n, chunk + kChunk);
    for (std::size_t i = chunk; i < end; ++i) {
      const float input = input_.next();
      const float output = output_.next();
      const float ceiling = ceiling_.next();
      const float shape = shape_.next();
      const float delta = delta_.next();
      const float driven[2] = {io[0][i] * input, io[1][i] * input};
      const float level = std::max(std::fabs(driven[0]), std::fabs(driven[1]));
      in_level[i - chunk] = level;
      most_input = std::max(most_input, level);

      up_pos_ = (up_pos_ + 1) & 63;
      dry_pos_ = (dry_pos_ + 1) & 63;
      const float s = std::clamp(shape, 0.0f, 1.0f);
      const float knee = ceiling * s;
      const float start = ceiling - knee;
      float y[2];
      for (int c = 0; c < 2; ++c) {
        const float v = driven[c];
        std::array<float, 128>& hist = up_history_[c];
        hist[up_pos_] = hist[up_pos_ + 64] = v;
        dry_ring_[c][dry_pos_] = v;
        // hist[up_pos_ + 32 .. up_pos_ + 64] holds v[n - 32] .. v[n]; the taps run newest first.
        const float* window = hist.data() + up_pos_ + 32;
        std::array<float, 512>& ring = down_ring_[c];
        // Σ_j taps[p][j] v[n - j] for the four phases at once, one phase a lane (the taps
        // stored oldest-first to match the window), in two partial sums.
        Frame even = {}, odd = {};
        std::size_t k = 0;
        for (; k + 2 <= kPhaseTaps; k += 2) {
          even += up_phases_[k] * window[k];
          odd += up_phases_[k + 1] * window[k + 1];
        }
        for (; k < kPhaseTaps; ++k) even += up_phases_[k] * window[k];
        const Frame phases = even + odd;
        // The four sub-samples clipped at once, lane by lane the arithmetic of the scalar
        // curve (the knee's tanh through vec::tanh).
        const Frame mag = frame_abs(phases);
        const Frame top = splat(ceiling);
        Frame clipped;
        if (knee < 1e-6f) {
          clipped = mag < top ? mag : top;
        } else {
          // Most samples stay below the knee: the curve is worked out only when one is in it.
          const FrameMask above = mag > splat(start);
          clipped = mag;
          if ((above[0] | above[1] | above[2] | above[3]) != 0) {
            const Frame bent = start + knee * vec::tanh((mag - start) / knee);
            clipped = mag <= splat(start) ? mag : bent;
          }
          clipped = clipped < top ? clipped : top;
        }
        const FrameMask sign = {static_cast<int>(0x80000000u), static_cast<int>(0x80000000u),
                                static_cast<int>(0x80000000u), static_cast<int>(0x80000000u)};
        const Frame sub = std::bit_cast<Frame>(std::bit_cast<FrameMask>(clipped) |
                                               (std::bit_cast<FrameMask>(phases) & sign));
        // down_pos_ is a multiple of four: the phases fill four neighbouring slots of both
        // copies. The decimation reads the 129 newest sub-samples up to phase 0, so the
        // later phases written first are outside its window.
        const std::uint64_t at = down_pos_;
        std::memcpy(ring.data() + at, &sub, sizeof sub);
        std::memcpy(ring.data() + at + 256, &sub, sizeof sub);
        float d = dot(ring.data() + at + 256 - 128, down_taps_.data(), kDownTaps);
        if (std::fabs(d) < 1e-20f) d = 0.0f;
        y[c] = d;
      }
      down_pos_ = (down_pos_ + 4) & 255;

      // Look-ahead: the gain ramps down over the 16 samples before a peak the decimation
      // filter pushed over the ceiling, and back up after it.
      look_pos_ = (look_pos_ + 1) & 31;
      const std::uint64_t li = look_pos_;
      const float q = std::max(std::fabs(y[0]), std::fabs(y[1]));
      need_ring_[li] = need_ring_[li + 32] = q > ceiling ? ceiling / q : 1.0f;
      float m = 1.0f;
      // The rings are stored twice, so the 17 newest values are one run ending at li + 32;
      // its first 16 go four at a time.
      const float* need = need_ring_.data() + li + 16;
      {
        Frame lowest = splat(m);
        for (std::size_t k = 0; k < 16; k += 4) {
          Frame v;
          std::memcpy(&v, need + k, sizeof v);
          lowest = v < lowest ? v : lowest;
        }
        m = std::min(std::min(std::min(lowest[0], lowest[1]), std::min(lowest[2], lowest[3])), need[16]);
      }
      held_ = m < held_ ? m : m + release_ * (held_ - m);
      held_ring_[li] = held_ring_[li + 32] = held_;
      float mean = 0.0f;
      {
        const float* held = held_ring_.data() + li + 16;
        Frame sum = {};
        for (std::size_t k = 0; k < 16; k += 4) {
          Frame v;
          std::memcpy(&v, held + k, sizeof v);
          sum += v;
        }
        mean = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + held[16];
      }
      const float gain = mean / 17.0f;
      float limited[2];
      float dry[2];
      for (int c = 0; c < 2; ++c) {
        out_ring_[c][li] = y[c];
        limited[c] = std::clamp(gain * out_ring_[c][li ^ 16], -ceiling, ceiling);
        dry[c] = dry_ring_[c][(dry_pos_ + 16) & 63];  // 48 samples back
      }

      const float dry_peak = std::max(std::fabs(dry[0]), std::fabs(dry[1]));
      const float out_peak = std::max(std::fabs(limited[0]), std::fabs(limited[1]));
      dry_env_ = dry_peak > dry_env_ ? dry_peak : dry_env_ * env_decay_;
      out_env_ = out_peak > out_env_ ? out_peak : out_env_ * env_decay_;
      float amount = 0.0f;
      if (dry_env_ < 1e-9f) {
        dry_env_ = out_env_ = 0.0f;
      } else if (dry_env_ > 1e-5f) {
        // The dB difference of the two envelopes through one inline logarithm (a meter value).
        amount = std::max(20.0f * fast_log10(dry_env_ / std::max(out_env_, 1e-9f)), 0.0f);
      }
      clip_amount[i - chunk] = amount;
      most_clipped = std::max(most_clipped, amount);

      for (int c = 0; c < 2; ++c) {
        const float z = limited[c];
        io[c][i] = output * (z + delta * ((dry[c] - z) - z));
      }
      output_peak[i - chunk] = std::max(std::fabs(io[0][i]), std::fabs(io[1][i]));
    }
    traces_.push_run(0, in_level.data(), end - chunk);
    traces_.push_run(2, clip_amount.data(), end - chunk);
    traces_.push_run(1, output_peak.data(), end - chunk);
  }
  traces_.tap->set_bin(0, most_clipped);
  traces_.tap->set_bin(1, most_input);
  traces_.tap->set_bin(2, ceiling_.current);
}

void Clipper::reset() noexcept {
  for (auto& h : up_history_) h.fill(0.0f);
  for (auto& r : down_ring_) r.fill(0.0f);
  for (auto& r : dry_ring_) r.fill(0.0f);
  for (auto& r : out_ring_) r.fill(0.0f);
  need_ring_.fill(1.0f);
  held_ring_.fill(1.0f);
  up_pos_ = down_pos_ = dry_pos_ = look_pos_ = 0;
  held_ = 1.0f;
  dry_env_ = out_env_ = 0.0f;
}

}  // namespace dsp::classic
