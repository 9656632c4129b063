#include "engine/dsp/tide/oscillators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/constants.h"

namespace dsp::tide::voice {

namespace {

constexpr float kJitter[16] = {0.0f,    0.031f, -0.024f, 0.047f, -0.038f, 0.019f, -0.051f, 0.027f,
                               -0.013f, 0.042f, -0.029f, 0.011f, -0.044f, 0.035f, -0.017f, 0.023f};

// Warp: phase p (0..1) to read position q, and the bandwidth factor for the level choice.
inline float warp_q(std::uint32_t mode, float amt, float p, float m) noexcept {
  switch (mode) {
    case 1: {
      const float v = (1 + 7 * amt) * p;
      return v - std::floor(v);
    }
    case 2:
      return std::pow(p, std::exp2(2.5f * amt));
    case 3:
      return 1 - std::pow(1 - p, std::exp2(2.5f * amt));
    case 4:
      return std::min(p / (1 - 0.92f * amt), 1.0f);
    case 5:
      return p < 0.5f ? p * (1 + amt) : p * (1 - 3 * amt) + 2 * amt;
    case 6: {
      float q = p + 4 * amt * amt * m;
      q -= std::floor(q);
      return q;
    }
    case 8: {
      const float k = 0.5f - 0.48f * amt;
      return p < k ? 0.5f * p / k : 0.5f + 0.5f * (p - k) / (1 - k);
    }
    case 9: {
      const float s = std::max(std::round(std::exp2(8 - 7 * amt)), 2.0f);
      return std::floor(s * p) / s;
    }
    default:
      return p;
  }
}

inline float bandwidth(const OscInput& in) noexcept {
  const float a = in.warp_amt;
  switch (in.warp) {
    case 1:
      return 1 + 7 * a;
    case 2:
    case 3:
      return std::exp2(2.5f * a);
    case 4:
      return 1 / (1 - 0.92f * a);
    case 5:
      return 1 + a;
    case 6:
      return 1 + 4 * a * a * 2 * kPi * std::min(in.src_freq / std::max(in.freq, 1.0f), 8.0f);
    case 8:
      return 0.5f / (0.5f - 0.48f * a);
    default:
      return 1;
  }
}

}  // namespace

std::uint32_t fixed_inc(double freq, double sample_rate) noexcept {
  const double inc = std::clamp(freq / sample_rate, 0.0, 0.49);
  return std::uint32_t(inc * 4294967296.0);
}

std::size_t band_level(double inc) noexcept {
  const double v = std::ceil(2 * std::log2(2046 * std::max(inc, 1e-9)));
  return std::size_t(std::clamp(v, 0.0, 20.0));
}

void pan_gains(float level, float pan, float& left, float& right) noexcept {
  const float th = (std::clamp(pan, -1.0f, 1.0f) + 1) * kPi / 4;
  left = level * std::cos(th) * std::numbers::sqrt2_v<float>;
  right = level * std::sin(th) * std::numbers::sqrt2_v<float>;
}

void render_plain(const tables::Table& table, std::size_t frame, std::uint32_t& phase, std::uint32_t inc,
                  std::size_t level, float* out, std::size_t n) noexcept {
  const float* blk = table.block(level, std::min<std::size_t>(frame, table.frames - 1));
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = read(blk, phase);
    phase += inc;
  }
}

void render_stack(OscState& st, const OscInput& in, float* left, float* right, std::size_t n) noexcept {
  std::fill(left, left + n, 0.0f);
  std::fill(right, right + n, 0.0f);
  const tables::Table& table = *in.table;
  const std::uint32_t N = std::clamp<std::uint32_t>(in.unison, 1, 16);
  const float sr = in.sample_rate;
  // Level from the highest copy's increment and the warp's bandwidth.
  const float B = std::min(bandwidth(in), 16.0f);
  double top_inc = std::min(double(in.freq) * (1 + 0.06 * in.detune) / sr, 0.49);
  top_inc = std::min(top_inc * B, 16.0);
  const std::size_t level = band_level(top_inc);
  // Frames and crossfade.
  const std::uint32_t F = table.frames;
  const float fp = std::clamp(in.pos, 0.0f, 1.0f) * float(F - 1);
  const std::uint32_t A = std::min<std::uint32_t>(std::uint32_t(fp), F - 1);
  const std::uint32_t Bf = std::min<std::uint32_t>(A + 1, F - 1);
  const float x = A == Bf ? 0.0f : fp - float(A);
  float y = x;
  if (!st.fresh) {
    const std::uint32_t Ap = std::min<std::uint32_t>(std::uint32_t(std::max(st.frame_pos, 0.0f)), F - 1);
    y = A == Bf ? 0.0f : (Ap == A ? st.frame_pos - float(A) : x);
  }
  st.frame_pos = fp;
  const float* ta = table.block(level, A);
  const float* tb = table.block(level, Bf);
  const bool xfade = std::max(x, y) > 0;
  // Unison layout.
  const float gs = N > 1 ? in.blend / std::sqrt(float(N)) : 1.0f;
  const float c = N % 2 ? 1.0f : 2.0f;
  const float gc = N > 1 ? std::sqrt(std::max((1 - (float(N) - c) * gs * gs) / c, 0.0f)) : 1.0f;
  const float w1 = std::min(in.width, 1.0f), w2 = std::clamp(in.width - 1, 0.0f, 1.0f);
  const bool plain = in.warp == 0 || in.warp == 7;
  for (std::uint32_t k = 0; k < N; ++k) {
    float t = 0;
    if (N > 1) {
      t = 2 * float(k) / float(N - 1) - 1;
      t += std::abs(t) * (1 - std::abs(t)) * kJitter[k % 16] * 8 / float(N);
      t = std::clamp(t, -1.0f, 1.0f);
    }
    const float xk = t * in.detune * std::numbers::ln2_v<float> / 12;
    const float ratio = 1 + xk + xk * xk / 2;
    const std::uint32_t inc = fixed_inc(double(in.freq) * ratio, sr);
    const std::uint32_t old = st.fresh ? inc : st.incs[k];
    st.incs[k] = inc;
    const std::int64_t delta = (std::int64_t(inc) - std::int64_t(old)) / std::int64_t(n);
    float gl = 1, gr = 1;
    if (N > 1) {
      const bool centre = N % 2 ? k == N / 2 : (k == N / 2 - 1 || k == N / 2);
      const float g = centre ? gc : gs;
      const float st_abs = std::sqrt(std::abs(t));
      const float mag = st_abs * w1 + (1 - st_abs) * w2;
      float sign = t >= 0 ? 1.0f : -1.0f;
      const int D = std::abs(int(2 * k + 1) - int(N)) + 1;
      if (D & 2) sign = -sign;
      pan_gains(g, std::clamp(sign * mag, -1.0f, 1.0f), gl, gr);
    }
    std::uint32_t phase = st.phases[k];
    if (plain) {
      if (xfade) {
        float cf = y;
        const float dc = (x - y) / float(n);
        for (std::size_t i = 0; i < n; ++i) {
          cf += dc;
          const float a = read(ta, phase), b = read(tb, phase);
          const float s = a + (b - a) * cf;
          left[i] += s * gl;
          right[i] += s * gr;
          phase += std::uint32_t(std::int64_t(old) + std::int64_t(i + 1) * delta);
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          const float s = read(ta, phase);
          left[i] += s * gl;
          right[i] += s * gr;
          phase += std::uint32_t(std::int64_t(old) + std::int64_t(i + 1) * delta);
        }
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const float p = float(phase) * (1.0f / 4294967296.0f);
        const float m = in.modulator ? in.modulator[i] : 0.0f;
        const float q = warp_q(in.warp, in.warp_amt, p, m);
        const float spos = std::clamp(2048 * q, 0.0f, 2047.999f);
        const std::size_t idx = std::size_t(spos);
        const float u = spos - float(idx);
        float s = ta[idx] + u * (ta[idx + 1] - ta[idx]);
        if (x > 0) {
          const float b = tb[idx] + u * (tb[idx + 1] - tb[idx]);
          s += x * (b - s);
        }
        if (in.warp == 1) {
          const float win = std::min({24 * (1 - p), 24 * p, 1.0f});
          s *= 1 - std::min(8 * in.warp_amt, 1.0f) * (1 - win);
        }
        left[i] += s * gl;
        right[i] += s * gr;
        phase += std::uint32_t(std::int64_t(old) + std::int64_t(i + 1) * delta);
      }
    }
    st.phases[k] = phase;
  }
  if (in.warp == 7 && in.warp_amt > 0 && in.modulator) {
    for (std::size_t i = 0; i < n; ++i) {
      const float g = (1 - in.warp_amt) + in.warp_amt * in.modulator[i];
      left[i] *= g;
      right[i] *= g;
    }
  }
}

}  // namespace dsp::tide::voice
