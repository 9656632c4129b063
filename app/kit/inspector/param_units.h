#pragma once
// Units of device parameters as the panels show and drag them: the unit kind of a row, its
// 0..1 position (linear or logarithmic), snapping to the unit's step and the value texts.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dsp {
struct ParamSpec;
struct BuiltinInfo;
}  // namespace dsp

namespace app::inspector::panels::kit {

// The unit kind of a displayed value: 0 frequency, 1 decibels, 2 plain, 3 percent,
// 4 milliseconds, 5 ratio, 6 cents, 7 semitones, 8 and above a note name.
using Fmt = std::uint8_t;

// The frequency text: "<v> Hz" with one decimal below 100, whole below 1000, "<v/1000> kHz"
// with two decimals below 10000, else one.
std::string fmt_hz(double hz);
// The text of a value of a kind.
std::string show(Fmt kind, double value);
// The text of a value of a row's unit.
std::string fmt_param(std::string_view unit, double value);

}  // namespace app::inspector::panels::kit

namespace app::inspector::units {

inline constexpr panels::kit::Fmt k_hz = 0, k_db = 1, k_plain = 2, k_percent = 3, k_ms = 4, k_ratio = 5,
                                  k_cents = 6, k_semitones = 7, k_note = 8;
// Not a display kind: a drag of this kind leaves its values as its mapping gives them (its
// mapping rounds them itself); snap_to_unit rounds it, like any other kind past 8, to whole
// numbers.
inline constexpr panels::kit::Fmt k_raw = 255;

// The kind a row's unit text stands for ("Hz" 0, "dB" 1, "" 3, "ms" 4, ":1" 5, any other 2).
panels::kit::Fmt kind_of_unit(std::string_view unit) noexcept;
// Whether the row drags on a logarithmic scale: a positive minimum and the unit "Hz", "ms",
// ":1" or "Q".
bool logarithmic(const dsp::ParamSpec& row) noexcept;

// `value` rounded half away from zero to the step of the kind: frequency (0) 0.1 below 100, 1
// below 1000, 10 below 10000, else 100; decibels (1), ratio (5) and semitones (7) 0.1; plain (2)
// and percent (3) 0.01; milliseconds (4) 0.1 below 100, else 1; any other kind whole numbers.
double snap_to_unit(panels::kit::Fmt kind, double value) noexcept;

// A value typed for a kind, read back: a number with or without the kind's unit as `kit::show`
// writes it ("2.5 kHz" or "2500", "-6 dB", "35 %", "120 ms" or "0.12 s", "4:1"); a percent is
// typed as the percent shown. None for anything else.
std::optional<double> read_typed(panels::kit::Fmt kind, std::string_view text);
// The knob text of a row: kinds for the known units, else `kit::fmt_param`.
std::string knob_text(std::string_view unit, double value);

// The row of `name` in the table of a built-in type; null for an unknown type or name.
const dsp::ParamSpec* find_row(std::string_view type, std::string_view name) noexcept;

}  // namespace app::inspector::units

namespace app::inspector::panels::param {

// Position 0..1 of `value` (clamped to the row's range) in the row's scale
// (`units::logarithmic` or linear).
double norm_of(const dsp::ParamSpec& row, double value) noexcept;
// The value at position `n` (clamped to 0..1).
double denorm_of(const dsp::ParamSpec& row, double n) noexcept;

}  // namespace app::inspector::panels::param
