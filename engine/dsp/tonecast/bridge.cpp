/*
 * Converts audio between a device's sample rate and a model's with two windowed-sinc
 * interpolators, one per direction. `make` sizes tables and rings and sets the read offsets. For
 * each block, `up` writes host samples and reads out the model samples they make due, recording
 * running counts in `due_`; `down` must follow, since it uses those counts to interleave writes
 * and reads in the output ring.
 */
#include "engine/dsp/tonecast/bridge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace tonecast::neural::infer {
namespace {

constexpr std::size_t k_phases = 256;

// The modified Bessel function of order 0 by its power series, summed until a term falls
// below 1e-12 of the sum.
double bessel_i0(double x) {
  double sum = 1;
  double term = 1;
  const double q = x * x / 4;
  for (int k = 1; k < 1000; ++k) {
    // Each term comes from the one before, so no factorial is formed: x = 2 gives q = 1 and terms
    // 1, 1, 1/4, 1/36.
    term *= q / (double(k) * double(k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

SincTable sinc_table(double ratio) {
  // When the source is faster, the kernel stretches by the ratio, which lowers its cutoff to suit
  // the destination: ratio 2 gives half_width 32 and 64 taps a phase, ratio 1 or less gives 16 and
  // 32.
  const double s = std::max(ratio, 1.0);
  SincTable t;
  t.half_width = static_cast<std::size_t>(std::ceil(16 * s));
  const std::size_t e = t.half_width;
  const double i0_9 = bessel_i0(9);
  t.taps.resize((k_phases + 1) * 2 * e);
  std::vector<double> row(2 * e);
  // Phase 256 is included so that `read` has a next row to blend towards from phase 255.
  for (std::size_t p = 0; p <= k_phases; ++p) {
    double sum = 0;
    for (std::size_t i = 0; i < 2 * e; ++i) {
      const double x = double(i) - double(e) + 1 - double(p) / double(k_phases);
      const double u = x / double(e);
      const double w = std::fabs(u) < 1 ? bessel_i0(9 * std::sqrt(1 - u * u)) / i0_9 : 0.0;
      const double arg = x / s;
      const double sinc =
          std::fabs(arg) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      row[i] = w * sinc / s;
      sum += row[i];
    }
    // Dividing by the sum gives every phase unity gain, so a constant input does not ripple as the
    // phase moves.
    for (std::size_t i = 0; i < 2 * e; ++i) t.taps[p * 2 * e + i] = static_cast<float>(row[i] / sum);
  }
  return t;
}

void Bridge::Side::open(double ratio_of_rates) {
  ratio = ratio_of_rates;
  table = sinc_table(ratio);
  ring.assign(std::bit_ceil(4 * table.half_width + 8), 0.0f);  // the smallest power above 4e + 7
  mask = ring.size() - 1;
}

void Bridge::Side::write(float x) noexcept { ring[written++ & mask] = x; }

bool Bridge::Side::ready() const noexcept {
  // The last tap of `read` falls on sample floor(position) + half_width, which must already be
  // written.
  return std::floor(position()) + double(table.half_width) < double(written);
}

float Bridge::Side::read() const noexcept {
  const double p = position();
  const double whole = std::floor(p);
  const double f = p - whole;
  const auto q = std::min(static_cast<std::size_t>(256 * f), k_phases - 1);
  // Blend between neighbouring phases: a fraction of 0.3 gives 76.8, so q = 76 and tau = 0.8.
  const auto tau = static_cast<float>(256 * f - double(q));
  const std::size_t width = 2 * table.half_width;
  const float* row = table.taps.data() + q * width;
  const float* next = row + width;
  // The first tap's sample; those before the stream began count as 0.
  const auto first = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(table.half_width) + 1;
  float sum = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::int64_t at = first + static_cast<std::int64_t>(i);
    if (at < 0) continue;
    const float c = row[i] + tau * (next[i] - row[i]);
    sum += ring[static_cast<std::uint64_t>(at) & mask] * c;
  }
  return sum;
}

void Bridge::Side::clear() noexcept {
  std::fill(ring.begin(), ring.end(), 0.0f);
  written = 0;
  produced = 0;
}

std::unique_ptr<Bridge> Bridge::make(float host_rate, float model_rate, std::uint32_t max_block) {
  if (!(host_rate > 0) || !(model_rate > 0) || !std::isfinite(host_rate) || !std::isfinite(model_rate))
    return nullptr;
  std::unique_ptr<Bridge> b(new Bridge());
  const double a = host_rate;
  const double m = model_rate;
  b->in_.open(a / m);
  b->out_.open(m / a);
  // Reading starts half_width samples before the stream, so the first host sample already makes a
  // model sample due.
  b->in_.offset = double(b->in_.table.half_width);
  b->latency_ = static_cast<std::uint32_t>(
      std::ceil(double(b->out_.table.half_width + 1) * a / m + double(b->in_.table.half_width)));
  // The two offsets together add up to `latency_` host samples. With equal rates both half widths
  // are 16, the latency is 17 + 16 = 33 and this offset is 17.
  b->out_.offset = (double(b->latency_) - double(b->in_.table.half_width)) * m / a;
  b->max_block_ = std::max<std::uint32_t>(max_block, 1);
  // Each host sample makes at most ceil(model / host) + 1 model samples due.
  b->model_.assign(std::size_t(b->max_block_) * (static_cast<std::size_t>(std::ceil(m / a)) + 1) + 2, 0.0f);
  b->due_.assign(b->max_block_, 0);
  return b;
}

std::span<float> Bridge::up(const float* in, std::size_t n) noexcept {
  n = std::min<std::size_t>(n, max_block_);
  std::size_t made = 0;
  for (std::size_t j = 0; j < n; ++j) {
    in_.write(in[j]);
    while (in_.ready() && made < model_.size()) {
      model_[made++] = in_.read();
      ++in_.produced;
    }
    // A running total, not a per-sample count: a model at half the host rate gives 1, 1, 2, 2 from
    // the start.
    due_[j] = static_cast<std::uint32_t>(made);
  }
  return {model_.data(), made};
}

void Bridge::down(std::span<const float> model, float* out, std::size_t n) noexcept {
  n = std::min<std::size_t>(n, max_block_);
  std::size_t taken = 0;
  for (std::size_t j = 0; j < n; ++j) {
    for (const std::size_t due = std::min<std::size_t>(due_[j], model.size()); taken < due; ++taken)
      out_.write(model[taken]);
    if (out_.ready()) {
      out[j] = out_.read();
      ++out_.produced;
    } else {
      // `produced` stays put here, so the read position waits for the missing samples instead of
      // skipping them.
      out[j] = 0;
      ++waits_;
    }
  }
}

void Bridge::clear() noexcept {
  in_.clear();
  out_.clear();
}

void Bridge::copy_state(const Bridge& from) noexcept {
  // Rings keep their size, so the copies below never allocate; tables, ratios and offsets are left
  // as `make` set them.
  if (in_.ring.size() != from.in_.ring.size() || out_.ring.size() != from.out_.ring.size()) return;
  for (const auto& [to, of] : {std::pair{&in_, &from.in_}, std::pair{&out_, &from.out_}}) {
    std::copy(of->ring.begin(), of->ring.end(), to->ring.begin());
    to->written = of->written;
    to->produced = of->produced;
  }
}

}  // namespace tonecast::neural::infer
