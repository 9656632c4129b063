#pragma once
// The controls of a Breaker: the 16 kit-level rows (the device's own parameters), the 39
// rows of one pad and the 3 rows of one mic channel. Pad and mic values are not device
// parameters: they come from the kit, its mix and the user's overrides in the device state,
// and travel as arrays in row order. Constant data, any thread.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/dsp/param_spec.h"

namespace dsp::breaker {

inline constexpr std::size_t kKitRows = 16;
inline constexpr std::size_t kPadRows = 39;
inline constexpr std::size_t kMicRows = 3;

using PadValues = std::array<double, kPadRows>;
using MicValues = std::array<double, kMicRows>;

// The device's parameter table (also the registry's table for "breaker").
std::span<const ParamSpec> KIT_PARAMS() noexcept;
extern const ParamSpec PAD_PARAMS[kPadRows];
extern const ParamSpec MIC_PARAMS[kMicRows];

// Pad rows by name, for code that reads single values.
namespace pad {
enum : std::size_t {
  level_db,
  pan,
  tune_st,
  cents,
  start_ms,
  attack_ms,
  hold_ms,
  decay_ms,
  release_ms,
  gated,
  lowpass_hz,
  highpass_hz,
  resonance,
  drive,
  vel_sens,
  reverse,
  choke,
  mute,
  solo,
  room,
  eq_low_hz,
  eq_low_db,
  eq_mid1_hz,
  eq_mid1_db,
  eq_mid1_q,
  eq_mid2_hz,
  eq_mid2_db,
  eq_mid2_q,
  eq_high_hz,
  eq_high_db,
  comp_threshold_db,
  comp_ratio,
  comp_attack_ms,
  comp_release_ms,
  comp_makeup_db,
  trans_attack_db,
  trans_sustain_db,
  sat_type,
  hit
};
}  // namespace pad

// Kit-level rows by name.
namespace kitp {
enum : std::size_t {
  level_db,
  glue,
  room,
  room_size,
  room_decay_s,
  humanize_ms,
  humanize_vel,
  layer_xfade,
  polyphony,
  rr_mode,
  bus_low_db,
  bus_mid_db,
  bus_presence_db,
  bus_air_db,
  parallel,
  bus_drive
};
}  // namespace kitp

// Every pad row at its default.
PadValues pad_defaults() noexcept;

// The row of `name` in `rows` (exact), or none.
std::optional<std::size_t> row_named(std::span<const ParamSpec> rows, std::string_view name) noexcept;

}  // namespace dsp::breaker
