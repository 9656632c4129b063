/*
 * Runs the effect units one after another, in place, on a stereo block of at most 64 frames, in
 * the sequence held by order_. A unit being switched is mixed with its dry input along its own
 * fade, while a smooth change of order waits until the whole rack has faded to silence. process
 * reads the on switches and settings from its parameters on each call.
 */
#include "engine/dsp/tide/rack_units.h"

#include <algorithm>

#include "engine/dsp/tide/rack/dist.h"
#include "engine/dsp/tide/rack/dynamics.h"
#include "engine/dsp/tide/rack/motion.h"
#include "engine/dsp/tide/rack/space.h"
#include "engine/dsp/tide/rack/tone.h"

namespace dsp::tide::fx {

Rack::Rack() {
  for (std::size_t u = 0; u < kRackUnits; ++u) order_[u] = std::uint8_t(u);
  pending_order_ = order_;
  // A unit's place in this list is the index used for RACK_OFFSETS, fade_ and the order entries,
  // so it must match the parameter layout.
  units_ = {make_dist(),      make_rack_filter(), make_mod_delay(2), make_phaser(), make_mod_delay(1),
            make_eq3(),       make_comp(),        make_delay(),      make_hall(),   make_shimmer(),
            make_dimension(), make_shifter(),     make_resonator(),  make_gate(),   make_tape(),
            make_wah(),       make_pump()};
}

void Rack::prepare(float sample_rate, std::size_t max_block, std::span<const float, kRows> params) {
  sample_rate_ = sample_rate;
  for (auto& u : units_) u->prepare(sample_rate, max_block);
  for (auto& u : units_) u->reset();
  fade_.fill(0);
  gain_ = 1;
  if (pending_) order_ = pending_order_;
  pending_ = false;
  std::array<double, kRackUnits> pos{};
  for (std::size_t u = 0; u < kRackUnits; ++u) pos[u] = params[RACK_BASE + RACK_OFFSETS[u] + 1];
  const Order order = order_by_position(pos);
  configure(params, order, false);
}

void Rack::reset() noexcept {
  for (auto& u : units_) u->reset();
  fade_.fill(0);
  gain_ = 1;
  if (pending_) order_ = pending_order_;
  pending_ = false;
}

void Rack::set_order(const Order& order, bool at_once) noexcept {
  if (order == order_) return;
  if (at_once) {
    order_ = order;
    pending_ = false;
  } else {
    pending_order_ = order;
    pending_ = true;
  }
}

void Rack::configure(std::span<const float, kRows> params, const Order& order, bool smooth) noexcept {
  set_order(order, !smooth);
  for (std::size_t u = 0; u < kRackUnits; ++u) {
    // A unit's first two rows are its switch and position, so its settings start two rows in.
    // process omits RACK_BASE because its span already starts there.
    const std::size_t first = RACK_BASE + RACK_OFFSETS[u] + 2, end = RACK_BASE + RACK_OFFSETS[u + 1];
    units_[u]->configure(params.subspan(first, end - first));
  }
}

void Rack::process(std::span<const float, kRackRows> params, std::span<float> left, std::span<float> right,
                   const BlockCtx& block, float note_hz) noexcept {
  const std::size_t n = std::min(left.size(), kMaxFrames);
  if (n == 0) return;
  left = left.first(n);
  right = right.first(n);
  // At 48 kHz a 64-frame block gives 64 / 384 = 1/6, so a switch takes six blocks.
  const float step = float(n) / (0.008f * sample_rate_);
  const UnitCtx ctx{block, sample_rate_, note_hz};
  const Order order = order_;
  for (std::size_t s = 0; s < kRackUnits; ++s) {
    const std::size_t u = order[s];
    const bool on = params[RACK_OFFSETS[u]] > 0.5f;
    const float f = fade_[u];
    const auto settings = params.subspan(RACK_OFFSETS[u] + 2, RACK_OFFSETS[u + 1] - RACK_OFFSETS[u] - 2);
    if (on && f >= 1) {  // fully on, and it stays so: run in place
      units_[u]->run(settings, left, right, ctx);
      continue;
    }
    if (!on && f <= 0) continue;
    // A unit that is off is not run and keeps its old state; clearing it here keeps a stale tail
    // out of the fade-in.
    if (on && f <= 0) units_[u]->reset();
    float f2 = std::clamp(on ? f + step : f - step, 0.0f, 1.0f);
    if (f2 < 1e-5f) f2 = 0;
    if (f2 > 1 - 1e-5f) f2 = 1;
    fade_[u] = f2;
    float dry_l[kMaxFrames] = {}, dry_r[kMaxFrames] = {};
    std::copy(left.begin(), left.end(), dry_l);
    std::copy(right.begin(), right.end(), dry_r);
    units_[u]->run(settings, left, right, ctx);
    for (std::size_t k = 0; k < n; ++k) {
      // The ramp reaches f2 on the last frame, where the next block's ramp begins.
      const float g = f + (f2 - f) * float(k + 1) / float(n);
      left[k] = dry_l[k] + (left[k] - dry_l[k]) * g;
      right[k] = dry_r[k] + (right[k] - dry_r[k]) * g;
    }
  }
  if (pending_ || gain_ < 1) {
    const bool was_pending = pending_;
    const float d = float(n) / (0.004f * sample_rate_);
    // The gain falls while an order is pending and then climbs back, by 1/3 per 64 frames at 48
    // kHz.
    float g2 = std::clamp(pending_ ? gain_ - d : gain_ + d, 0.0f, 1.0f);
    // A 4 ms fade is a whole number of 64-frame calls at the usual rates; float steps must
    // not leave a sliver that costs one more call.
    if (g2 < 1e-5f) g2 = 0;
    if (g2 > 1 - 1e-5f) g2 = 1;
    for (std::size_t k = 0; k < n; ++k) {
      const float g = gain_ + (g2 - gain_) * float(k + 1) / float(n);
      left[k] *= g;
      right[k] *= g;
    }
    gain_ = g2;
    // The swap happens at zero gain and is heard from the next call, since this block ran on its
    // local copy of the order.
    if (g2 <= 0) {
      pending_ = false;
      if (was_pending) order_ = pending_order_;
    }
  }
}

}  // namespace dsp::tide::fx
