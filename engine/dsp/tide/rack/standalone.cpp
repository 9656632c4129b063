/*
 * Runs a single rack effect as a processor of its own. create looks up a type name and pairs a
 * unit with its parameter table; set_params turns a named map into the float array the unit reads
 * by position. process feeds the unit in chunks of at most kMaxFrames and publishes mono input,
 * mono output and meters through the tap.
 */
#include "engine/dsp/tide/rack/standalone.h"

#include <algorithm>
#include <array>

#include "engine/dsp/flush.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/tide/rack/dist.h"
#include "engine/dsp/tide/rack/dynamics.h"
#include "engine/dsp/tide/rack/motion.h"
#include "engine/dsp/tide/rack/space.h"

namespace dsp::tide {

namespace fx {

namespace {

constexpr std::size_t kScope = 8192;

std::shared_ptr<tap::FxTap> make_tap() {
  std::vector<tap::Ring> rings;
  rings.emplace_back(kScope);
  rings.emplace_back(kScope);
  auto tap = std::make_shared<tap::FxTap>(std::move(rings));
  tap->set_sample_rate(48000);
  return tap;
}

}  // namespace

// The span doesn't own its rows, so the table must outlive the object. Values start as defaults,
// but the unit's configure sees them only once set_params runs.
Standalone::Standalone(std::unique_ptr<Unit> unit, std::span<const ParamSpec> specs)
    : unit_(std::move(unit)), specs_(specs), tap_(make_tap()) {
  values_.reserve(specs.size());
  for (const ParamSpec& row : specs) values_.push_back(float(row.default_value));
}

void Standalone::prepare(float sample_rate, std::uint32_t max_block) {
  sample_rate_ = sample_rate;
  unit_->prepare(sample_rate, max_block);
  unit_->reset();
}

void Standalone::set_params(const ParamMap& params) noexcept {
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const ParamSpec& row = specs_[i];
    // A missing name falls back to the row's default, not to the previous value, so a partial map
    // resets everything else. A drive_db of 50 is held at 36.
    values_[i] = float(std::clamp(param_or(params, row.name, row.default_value), row.min, row.max));
  }
  unit_->configure(values_);
}

void Standalone::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  // Dying tails (filters, delay lines, envelopes) flush to zero instead of going subnormal.
  const DenormalGuard guard;
  const std::size_t n = std::min(left.size(), right.size());
  // The input has to be recorded before the loop below, which overwrites it.
  for (std::size_t i = 0; i < n; ++i) tap_->ring(0).write((left[i] + right[i]) * 0.5f);
  for (std::size_t at = 0; at < n; at += kMaxFrames) {
    const std::size_t m = std::min(kMaxFrames, n - at);
    BlockCtx chunk = ctx;
    chunk.events = {};
    chunk.position = ctx.position + at;
    if (ctx.sidechain) {
      // A key too short to fill the chunk becomes an empty span, so a unit never gets a partly
      // filled one.
      const auto cut = [&](std::span<const float> key) {
        return key.size() >= at + m ? key.subspan(at, m) : std::span<const float>{};
      };
      chunk.sidechain = Sidechain{cut(ctx.sidechain->left), cut(ctx.sidechain->right)};
    }
    const UnitCtx unit_ctx{chunk, sample_rate_, 220.0f};
    unit_->run(values_, left.subspan(at, m), right.subspan(at, m), unit_ctx);
  }
  for (std::size_t i = 0; i < n; ++i) tap_->ring(1).write((left[i] + right[i]) * 0.5f);
  // Zeroed first, so slots the unit doesn't write are published as 0.
  std::array<float, 8> meters{};
  unit_->meters(meters);
  for (std::size_t i = 0; i < meters.size(); ++i) tap_->set_bin(i, meters[i]);
  tap_->set_sample_rate(sample_rate_);
  tap_->set_rate(0);
}

void Standalone::reset() noexcept { unit_->reset(); }

}  // namespace fx

namespace standalone {

std::unique_ptr<Processor> create(std::string_view type) {
  struct Entry {
    std::string_view type;
    std::unique_ptr<fx::Unit> (*make)();
    std::span<const ParamSpec> specs;
  };
  // Each factory must sit beside the table whose row order its unit reads; the compiler can't
  // catch a mismatch.
  const Entry entries[] = {
      {"shimmer", fx::make_shimmer, dsp::tables::shimmer_params},
      {"ott", fx::make_ott_unit, dsp::tables::ott_params},
      {"distortion", fx::make_dist, dsp::tables::distortion_params},
      {"shifter", fx::make_shifter, dsp::tables::shifter_params},
      {"gater", fx::make_gate, dsp::tables::gater_params},
      {"autowah", fx::make_wah, dsp::tables::autowah_params},
      {"pump", fx::make_pump, dsp::tables::pump_params},
  };
  for (const Entry& e : entries)
    if (e.type == type) return std::make_unique<fx::Standalone>(e.make(), e.specs);
  // Unknown names yield null, so callers must check the result.
  return nullptr;
}

}  // namespace standalone

}  // namespace dsp::tide
