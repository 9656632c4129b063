/*
 * Turns parameter values into the short strings shown to a user. The row index picks the control
 * kind and unit from the parameter table, display_round drops the digits nobody reads, and number
 * writes the result without an exponent, so the value, depth and step texts round alike. Labels
 * come from parameter names by string rules, and a macro's label is built from its active
 * modulation routes.
 */
#include "engine/dsp/tide/patch_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "engine/dsp/tide/parameters.h"

namespace dsp::tide::patch {

namespace {

double round_away(double v) noexcept { return std::round(v); }

// v / 1000 rounded whole from 100 up, to one decimal from 10, else to two.
std::string thousands(double v, std::string_view unit) {
  const double k = v / 1000.0;
  const double a = std::fabs(k);
  // The scale is picked before rounding: 1234 gives k = 1.234 and s = 100, so "1.23"; 15678 gives
  // k = 15.678 and s = 10, so "15.7".
  const double s = a >= 100 ? 1 : a >= 10 ? 10 : 100;
  return number(round_away(k * s) / s) + " " + std::string(unit);
}

}  // namespace

double display_round(double x) noexcept {
  const double a = std::fabs(x);
  const double s = a >= 100 ? 1 : a >= 10 ? 10 : a >= 1 ? 100 : 1000;
  return round_away(x * s) / s;
}

std::string number(double x) {
  if (!std::isfinite(x)) return fmt::format("{}", x);
  // The shortest digits that read back as x, written out without an exponent (1e-07 is
  // "0.0000001"); a whole number has no ".0".
  char buf[400];
  // The longest fixed form of a double is well under 400 characters, even for the smallest values
  // with their 300-odd leading zeros.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", x);
  return std::string(buf, end);
}

std::string text(std::size_t row, double v) {
  if (row >= kRows) return "?";
  switch (control_kind(row)) {
    case ControlKind::Toggle:
      return v > 0.5 ? "on" : "off";
    case ControlKind::Choice: {
      const auto names = enum_names(row);
      const double i = std::max(round_away(v), 0.0);
      // The negated comparison also catches NaN, which fails every comparison and must not reach
      // the cast to an index below. Negative values were already raised to the first name.
      if (!names || !(i < double(names->size()))) return "?";
      return (*names)[std::size_t(i)];
    }
    case ControlKind::Stepped:
      return fmt::format("{}", std::int64_t(round_away(v)));
    case ControlKind::Continuous:
      break;
  }
  const std::string_view unit = PARAMS[row].unit;
  const std::string r = number(display_round(v));
  if (unit == "Hz") return v >= 1000 ? thousands(v, "kHz") : r + " Hz";
  if (unit == "ms") return v >= 1000 ? thousands(v, "s") : r + " ms";
  if (unit == "dB") return r + " dB";
  if (unit == "st") return r + " st";
  if (unit == "cents") return r + " ct";
  return r;
}

std::string depth_text(std::size_t row, double d) {
  // Zero and NaN take "+", so an idle route reads "+0" and the sign is always written once, apart
  // from the magnitude.
  const std::string sign = std::isnan(d) || d >= 0 ? "+" : "-";
  const double a = std::fabs(d);
  if (row >= kRows) return sign + number(display_round(a));
  const ParamSpec& p = PARAMS[row];
  const double span = p.max - p.min;
  if (p.unit == "Hz") {
    // A range that reaches 0 or below (a frequency shift) has no octave count: its depth
    // reads in Hz.
    if (p.min <= 0) return sign + number(display_round(a * span)) + " Hz";
    // Depth is a share of the range measured in octaves: for a row from 20 to 20000 Hz, 0.5 gives
    // 0.5 * log2(1000) = 4.98 oct.
    return sign + number(display_round(a * std::log2(p.max / p.min))) + " oct";
  }
  if (p.unit == "ms") return sign + fmt::format("{}", std::int64_t(std::nearbyint(a * 100))) + "% of range";
  const std::string r = number(display_round(a * span));
  if (p.unit == "dB") return sign + r + " dB";
  if (p.unit == "st") return sign + r + " st";
  if (p.unit == "cents") return sign + r + " ct";
  return sign + r;
}

// Cuts the name at its first underscore into unit and control. "osc1_warp_amt" ends as "warp",
// while "fx_delay_mix" falls back to "delay" because a bare "mix" would not say whose it is.
std::string dest_label(std::string_view name) {
  if (name.starts_with("fx_")) name.remove_prefix(3);
  const std::size_t cut = name.find('_');
  const std::string head(name.substr(0, cut));
  std::string rest = cut == std::string_view::npos ? "" : std::string(name.substr(cut + 1));
  for (const char* suffix : {"_ms", "_db", "_hz"})
    while (rest.ends_with(suffix)) rest.resize(rest.size() - 3);
  if (rest.empty()) return head;
  for (char& c : rest)
    if (c == '_') c = ' ';
  if (rest == "mix" || rest == "level") return head;
  if (rest == "pos") return "wave";
  if (rest == "res") return "resonance";
  if (rest == "warp amt") return "warp";
  return rest;
}

std::string macro_label(const ParamMap& map, std::size_t macro) {
  std::vector<std::string> labels;
  for (const ActiveMod& m : collect_mods(map)) {
    // Macros 0 to 3 are modulation sources 15 to 18.
    if (m.source != 15 + macro) continue;
    std::string l = dest_label(PARAMS[m.destination].name);
    // Duplicates are judged by label, not by row: "osc1_pos" and "osc2_pos" both read "wave" and
    // take one place.
    if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(std::move(l));
    if (labels.size() == 2) break;
  }
  std::string out;
  for (const auto& l : labels) {
    if (!out.empty()) out += " + ";
    out += l;
  }
  return out;
}

}  // namespace dsp::tide::patch

namespace dsp::tide {

std::string step_texts(const ParamMap& map, std::size_t lfo, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t j = first; j < last; ++j) {
    const std::size_t r = kLfoBase + kLfoStride * lfo + row::lfo_s1 + j;
    // Stops at the end of the parameter table, so an index past it shortens the text.
    if (r >= kRows) break;
    if (!out.empty()) out += ' ';
    out += patch::number(patch::display_round(value(map, r)));
  }
  return out;
}

}  // namespace dsp::tide
