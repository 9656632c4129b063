#include "engine/dsp/videz/fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/videz/voice.h"

namespace dsp::videz::fx {
namespace {

double bessel_i0(double x) {
  const double y = x * x / 4;
  double sum = 1, term = 1;
  for (int n = 1; n < 50; ++n) {
    term *= y / (double(n) * n);
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

HalfBand::HalfBand() {
  constexpr double kBeta = 8.6;
  double sum = 0;
  std::array<double, 16> c{};
  for (int i = 0; i < 16; ++i) {
    const double k = 2 * i + 1;
    const double x = std::numbers::pi * k / 2;
    const double sinc = std::sin(x) / x;
    const double w = bessel_i0(kBeta * std::sqrt(std::max(1 - (k / 32) * (k / 32), 0.0))) / bessel_i0(kBeta);
    c[std::size_t(i)] = 0.5 * sinc * w;
    sum += c[std::size_t(i)];
  }
  const double norm = 0.5 + 2 * sum;
  for (std::size_t i = 0; i < 16; ++i) c_[i] = float(c[i] / norm);
}

void HalfBand::clear() noexcept {
  h_.fill(0);
  i_ = 0;
}

float HalfBand::step(float a, float b) noexcept {
  h_[i_] = h_[i_ + 65] = a;
  i_ = i_ + 1 == 65 ? 0 : i_ + 1;
  h_[i_] = h_[i_ + 65] = b;
  i_ = i_ + 1 == 65 ? 0 : i_ + 1;
  // The window: the 65 samples ending at the newest, oldest first, starting at i_.
  const float* w = h_.data() + i_;
  float y = 0.5f * w[32];
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t k = 2 * i + 1;
    y += c_[i] * (w[32 - k] + w[32 + k]);
  }
  return y;
}

void TapeDelay::prepare(float rate) {
  rate_ = rate;
  line_.assign(std::size_t(std::floor(double(rate) * 2.2)) + 8, 0.0f);
  clear();
}

void TapeDelay::clear() noexcept {
  std::fill(line_.begin(), line_.end(), 0.0f);
  w_ = 0;
  d_ = tone_ = hp_ = 0;
}

float TapeDelay::read(float delay) const noexcept {
  const std::uint32_t n = std::uint32_t(line_.size());
  const float pos = float(w_) - delay + float(n);
  const float fl = std::floor(pos);
  const float f = pos - fl;
  std::uint32_t i0 = std::uint32_t(fl) % n;
  const std::uint32_t i1 = i0 + 1 == n ? 0 : i0 + 1;
  return line_[i0] + f * (line_[i1] - line_[i0]);
}

void TapeDelay::step(float s, float target, float wet, float feedback, float tone_coef, float& left,
                     float& right) noexcept {
  if (line_.empty()) {
    left = right = s;
    return;
  }
  const float len = float(line_.size());
  d_ = d_ <= 0 ? target : d_ + (target - d_) * 8 / rate_;
  wow_ += 0.55 / rate_;
  if (wow_ > 1) wow_ -= 1;
  const float wow = rate_ * voice::sin_cycle(float(wow_)) * 0.0009f;
  const float d1 = std::min(len - 3, std::max(d_ + wow, 1.0f));
  const float d2 = std::min(len - 3, std::max(1.012f * d_ + 0.8f * wow + 0.0007f * rate_, 1.0f));
  const float tap1 = read(d1);
  const float tap2 = read(d2);
  tone_ += tone_coef * (tap1 - tone_);
  hp_ += (tone_ - hp_) * 565.4867f / rate_;
  const float fb = voice::sat((tone_ - hp_) * feedback * 1.1f);
  line_[w_] = fb + s;
  w_ = w_ + 1 == line_.size() ? 0 : w_ + 1;
  left = s + tap1 * wet;
  right = s + tap2 * wet;
}

void Spring::prepare(float rate) {
  constexpr double kMs[6] = {3.1, 4.7, 6.3, 8.9, 11.3, 13.9};
  for (std::size_t i = 0; i < 6; ++i)
    ap_[i].buf.assign(std::max<std::size_t>(std::size_t(kMs[i] * 0.001 * rate), 2), 0.0f);
  a_.buf.assign(std::max<std::size_t>(std::size_t(double(rate) * 0.0373), 2), 0.0f);
  b_.buf.assign(std::max<std::size_t>(std::size_t(double(rate) * 0.0439), 2), 0.0f);
  clear();
}

void Spring::clear() noexcept {
  for (Line* l : {&ap_[0], &ap_[1], &ap_[2], &ap_[3], &ap_[4], &ap_[5], &a_, &b_}) {
    std::fill(l->buf.begin(), l->buf.end(), 0.0f);
    l->i = 0;
  }
  damp_a_ = damp_b_ = 0;
}

void Spring::step(float& left, float& right, float wet, float decay, float tone) noexcept {
  if (a_.buf.empty()) return;
  float x = (left + right) / 2;
  for (Line& l : ap_) {
    const float z = l.buf[l.i];
    const float w = x + 0.62f * z;
    l.buf[l.i] = w;
    l.i = l.i + 1 == l.buf.size() ? 0 : l.i + 1;
    x = z - 0.62f * w;
  }
  const float t = std::clamp(tone, 0.0f, 1.0f);
  const float d1 = 1 - ((1 - t) * 0.7f + 0.15f);
  const float d2 = std::clamp(decay, 0.0f, 1.0f) * 0.42f + 0.55f;
  const float a = a_.buf[a_.i];
  const float b = b_.buf[b_.i];
  damp_a_ += (a - damp_a_) * d1;
  a_.buf[a_.i] = x + d2 * (0.7f * damp_a_ + 0.3f * b) * 0.98f;
  a_.i = a_.i + 1 == a_.buf.size() ? 0 : a_.i + 1;
  damp_b_ += (b - damp_b_) * d1;
  b_.buf[b_.i] = x + d2 * (0.7f * damp_b_ + 0.3f * a) * 0.98f;
  b_.i = b_.i + 1 == b_.buf.size() ? 0 : b_.i + 1;
  left += a * wet * 0.7f;
  right += b * wet * 0.7f;
}

}  // namespace dsp::videz::fx
