/*
 * Converts parameter values between the stored number, the text shown, the text typed and a
 * position from 0 to 1. The format is picked either by a row's unit string or by a format kind,
 * which kind_of_unit derives from that string. snap_to_unit rounds in steps that follow the
 * precision show prints, and read_typed brings typed text back to stored units. norm_of and
 * denorm_of undo each other within a row's range because both let logarithmic choose the curve.
 */
#include "app/kit/inspector/param_units.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/dsp/param_spec.h"
#include "engine/dsp/registry.h"
#include "engine/theory/key_name.h"
#include "engine/util/level_text.h"

namespace app::inspector::units {
namespace {

// Halves round away from zero on both sides: with a step of 1, 2.5 gives 3 and -2.5 gives -3.
double round_to(double value, double step) noexcept {
  const double q = value / step;
  return (q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5)) * step;
}

// "-0" never shows: a value that rounds to zero prints without a sign.
double tidy(double v, int decimals) noexcept {
  // With 2 decimals, -0.004 becomes 0, while -0.006 is returned as it is; the format string does
  // the actual rounding.
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) == 0 ? 0.0 : v;
}

}  // namespace

panels::kit::Fmt kind_of_unit(std::string_view unit) noexcept {
  if (unit == "Hz") return k_hz;
  if (unit == "dB") return k_db;
  // A row without a unit holds a fraction that is shown times 100.
  if (unit.empty()) return k_percent;
  if (unit == "ms") return k_ms;
  if (unit == ":1") return k_ratio;
  return k_plain;
}

// The positive minimum is required: norm_of and denorm_of divide by it, so a row starting at 0
// stays linear whatever its unit.
bool logarithmic(const dsp::ParamSpec& row) noexcept {
  return row.min > 0 && (row.unit == "Hz" || row.unit == "ms" || row.unit == ":1" || row.unit == "Q");
}

double snap_to_unit(panels::kit::Fmt kind, double v) noexcept {
  const double a = std::fabs(v);
  switch (kind) {
    case k_hz:
      // The step grows with the value to match fmt_hz: 1234 snaps to 1230 (1.23 kHz) and 12345 to
      // 12300 (12.3 kHz).
      return round_to(v, a < 100 ? 0.1 : a < 1000 ? 1.0 : a < 10000 ? 10.0 : 100.0);
    case k_db:
    case k_ratio:
    case k_semitones:
      return round_to(v, 0.1);
    case k_plain:
    case k_percent:
      // For a percent kind this is one whole percent, as the value is a fraction.
      return round_to(v, 0.01);
    case k_ms:
      return round_to(v, a < 100 ? 0.1 : 1.0);
    default:
      return round_to(v, 1.0);
  }
}

// Gives none for text that is no finite number or has a foreign unit. The result is not limited to
// a parameter's range; that is left to the caller.
std::optional<double> read_typed(panels::kit::Fmt kind, std::string_view text) {
  std::string_view rest;
  const std::optional<double> v = util::leading_number(text, rest);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  // A bare number passes too and is read in the kind's own unit.
  const auto unit = [&rest](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (rest == w) return true;
    return rest.empty();
  };
  switch (kind) {
    case k_hz:
      // "2k" gives 2000, a bare "2" gives 2.
      if (rest == "k" || rest == "kHz" || rest == "khz") return *v * 1000.0;
      return unit({"Hz", "hz"}) ? v : std::nullopt;
    case k_db:
      return unit({"dB", "db"}) ? v : std::nullopt;
    case k_percent:
      // "50" and "50%" both give 0.5.
      return unit({"%"}) ? std::optional<double>(*v / 100.0) : std::nullopt;
    case k_ms:
      if (rest == "s") return *v * 1000.0;
      return unit({"ms"}) ? v : std::nullopt;
    case k_ratio:
      return unit({":1"}) ? v : std::nullopt;
    case k_cents:
      return unit({"ct", "cents"}) ? v : std::nullopt;
    case k_semitones:
      return unit({"st"}) ? v : std::nullopt;
    default:
      return rest.empty() ? v : std::nullopt;
  }
}

// Does not go through kind_of_unit, which turns unknown units into k_plain and would lose their
// word; here they reach fmt_param, which prints it.
std::string knob_text(std::string_view unit, double v) {
  if (unit.empty()) return panels::kit::show(k_percent, v);
  if (unit == "Q") return panels::kit::show(k_plain, v);
  if (unit == "Hz") return panels::kit::show(k_hz, v);
  if (unit == "dB") return panels::kit::show(k_db, v);
  if (unit == "ms") return panels::kit::show(k_ms, v);
  if (unit == ":1") return panels::kit::show(k_ratio, v);
  return panels::kit::fmt_param(unit, v);
}

// The result points at the registry's own row, not a copy; null when the type or the name is
// unknown.
const dsp::ParamSpec* find_row(std::string_view type, std::string_view name) noexcept {
  const dsp::BuiltinInfo* info = dsp::builtin_info(type);
  if (info == nullptr) return nullptr;
  for (const dsp::ParamSpec& row : info->params)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace app::inspector::units

namespace app::inspector::panels::kit {

std::string fmt_hz(double hz) {
  if (hz >= 10000) return fmt::format("{:.1f} kHz", hz / 1000.0);
  if (hz >= 1000) return fmt::format("{:.2f} kHz", hz / 1000.0);
  if (hz >= 100) return fmt::format("{:.0f} Hz", hz);
  return fmt::format("{:.1f} Hz", hz);
}

std::string show(Fmt kind, double v) {
  switch (kind) {
    case units::k_hz:
      return fmt_hz(v);
    case units::k_db:
      // Without this case -0.04 would print as "-0.0 dB", because the sign is always shown.
      return std::fabs(v) < 0.05 ? std::string("0.0 dB") : fmt::format("{:+.1f} dB", v);
    case units::k_plain:
      return fmt::format("{:.2f}", units::tidy(v, 2));
    case units::k_percent:
      // Scaled before tidy, so that -0.004 is judged as -0.4 percent and prints "0 %".
      return fmt::format("{:.0f} %", units::tidy(v * 100.0, 0));
    case units::k_ms:
      return v < 100 ? fmt::format("{:.1f} ms", units::tidy(v, 1)) : fmt::format("{:.0f} ms", v);
    case units::k_ratio:
      return fmt::format("{:.1f}:1", v);
    case units::k_cents:
      return std::fabs(v) < 0.5 ? std::string("0 ct") : fmt::format("{:+.0f} ct", v);
    case units::k_semitones:
      return std::fabs(v) < 0.05 ? std::string("0.0 st") : fmt::format("{:+.1f} st", v);
    default: {
      // NaN becomes note 0 and the clamp comes before use as a note number, so 130 shows as note
      // 127.
      const int note = static_cast<int>(std::clamp(std::round(std::isnan(v) ? 0.0 : v), 0.0, 127.0));
      return theory::note_name(note);
    }
  }
}

// Close to show but not interchangeable: 82.4 Hz reads "82 Hz" here and "82.4 Hz" there, and
// percent has no space.
std::string fmt_param(std::string_view unit, double v) {
  if (unit.empty()) return fmt::format("{:.0f}%", units::tidy(v * 100.0, 0));
  if (unit == "Q") return fmt::format("Q {:.2f}", v);
  if (unit == "Hz") {
    if (v < 1000) return fmt::format("{:.0f} Hz", v);
    return v < 10000 ? fmt::format("{:.2f} kHz", v / 1000.0) : fmt::format("{:.1f} kHz", v / 1000.0);
  }
  if (unit == "dB") return fmt::format("{:+.1f} dB", v);
  if (unit == "ms") return v < 100 ? fmt::format("{:.1f} ms", v) : fmt::format("{:.0f} ms", v);
  if (unit == ":1") return fmt::format("{:.1f}:1", v);
  // Zero or less reads as "free" rather than as a length.
  if (unit == "beats") return v <= 0 ? std::string("free") : fmt::format("{:.2f} bt", v);
  return fmt::format("{:.2f} {}", units::tidy(v, 2), unit);
}

}  // namespace app::inspector::panels::kit

namespace app::inspector::panels::param {

double norm_of(const dsp::ParamSpec& row, double value) noexcept {
  const double v = std::clamp(std::isnan(value) ? row.min : value, row.min, row.max);
  // On a row from 20 to 20000, 200 lands at log 10 / log 1000, a third of the way. Equal limits
  // would divide by log 1 = 0, so they take the linear line, whose floor of 1e-12 gives 0.
  if (units::logarithmic(row) && row.max > row.min)
    return std::log(v / row.min) / std::log(row.max / row.min);
  return (v - row.min) / std::max(row.max - row.min, 1e-12);
}

double denorm_of(const dsp::ParamSpec& row, double n) noexcept {
  const double t = std::clamp(std::isnan(n) ? 0.0 : n, 0.0, 1.0);
  // Equal steps of t multiply the value equally: from 20 to 20000, t = 0.5 gives about 632, not
  // 10010.
  if (units::logarithmic(row)) return row.min * std::pow(row.max / row.min, t);
  return row.min + t * (row.max - row.min);
}

}  // namespace app::inspector::panels::param
