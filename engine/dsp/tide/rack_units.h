#pragma once
// The Tide effect rack: 17 units in a chain ordered by their position rows, switched on and
// off with an 8 ms crossfade per unit and reordered with a 4 ms fade of the whole rack.
// Units share one interface (rack/unit.h); prepare may allocate, everything else runs on the audio thread
// in blocks of at most 64 frames and allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/processor.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

inline constexpr std::size_t kRackRows = kRows - RACK_BASE;  // 139
using Order = std::array<std::uint8_t, kRackUnits>;

class Rack {
 public:
  Rack();

  // Engine thread.
  void prepare(float sample_rate, std::size_t max_block, std::span<const float, kRows> params);
  // Audio thread.
  void reset() noexcept;
  // Takes a new order (at once, or faded when `smooth`) and hands every unit its settings.
  void configure(std::span<const float, kRows> params, const Order& order, bool smooth) noexcept;
  // A new order without configuring the units (realtime parameter changes).
  void set_order(const Order& order, bool at_once) noexcept;
  // Processes min(frames, 64) frames in place; `params` are the 139 rack values.
  void process(std::span<const float, kRackRows> params, std::span<float> left, std::span<float> right,
               const BlockCtx& block, float note_hz) noexcept;

  const Order& order() const noexcept { return order_; }
  Unit& unit(std::size_t index) noexcept { return *units_[index]; }

 private:
  bool pending_ = false;
  Order pending_order_{};
  std::array<std::unique_ptr<Unit>, kRackUnits> units_;
  Order order_{};
  float sample_rate_ = 48000;
  std::array<float, kRackUnits> fade_{};
  float gain_ = 1;
};

}  // namespace dsp::tide::fx
