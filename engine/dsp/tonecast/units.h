#pragma once
// The chain's slots as running units: pedals ahead of the amp and rack units after the
// cabinet, each a device of its own. Building and updating allocate (the device's state
// path); `run` and the units' `process` allocate nothing and take no lock.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tonecast/chain.h"

namespace tonecast::chain {

// Overdrive and fuzz pedals: a gain stage oversampled twice with its tone filters.
class Drive final : public dsp::Processor {
 public:
  explicit Drive(bool fuzz) : fuzz_(fuzz) {}
  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const dsp::ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;

 private:
  struct Side {
    dsp::color::Oversampler over;
    dsp::Biquad pre, mid, tone, lp900, hp1100;
    float dc_x = 0, dc_y = 0;
  };
  void tone_filters() noexcept;
  void run(std::span<float> buf, Side& side, std::size_t n, float g0, float g1) noexcept;

  Side sides_[2];
  float rate_ = 48000;
  float gain_ = 4.0f;
  float tone_ = 0.5f;
  float level_ = 1.0f;
  float gain_reached_ = 4.0f;
  bool fuzz_ = false;
  // Both sides have had the same input since the last reset, so their states are equal and
  // one side's work serves both; cleared for good once the sides differ.
  bool twin_ = true;
};

// The graphic equaliser: low shelf, peak and high shelf.
class Eq3 final : public dsp::Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const dsp::ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;

 private:
  void design() noexcept;
  dsp::Biquad sections_[2][3];
  float rate_ = 0;
  float gains_[3] = {0, 0, 0};
};

struct Unit {
  std::uint32_t id = 0;
  std::unique_ptr<dsp::Processor> device;
};

// The built units of one chain.
class Running {
 public:
  static Running build(const Chain& chain, float rate, std::uint32_t max_block);
  // One slot's unit made, prepared and set with the slot's parameters; null for a kind that
  // plays none.
  static std::unique_ptr<dsp::Processor> unit(const Slot& slot, float rate, std::uint32_t max_block);
  // Knob values into the existing units (a chain of the same shape).
  void update(const Chain& chain);
  enum class Zone { pre, post };
  // Audio thread: the zone's units whose slots are on, in order.
  void run(Zone zone, const Chain& chain, std::span<float> left, std::span<float> right,
           const dsp::BlockCtx& ctx) noexcept;
  void reset() noexcept;
  std::uint32_t latency() const noexcept;
  bool has_post() const noexcept { return !post_.empty(); }
  const std::vector<std::pair<std::uint32_t, std::string>>& shape() const noexcept { return shape_; }

 private:
  std::vector<std::pair<std::uint32_t, std::string>> shape_;
  std::vector<Unit> pre_;
  std::vector<Unit> post_;
};

}  // namespace tonecast::chain
