/*
 * Renders a patch's parameter map as a readable text summary plus JSON of its modulation rows.
 * describe collects the active modulations once, then gathers one line per section: voice,
 * oscillators, filters, envelopes, LFOs, modulations, macros and effects. Sections switched off
 * are left out, as are macros, LFOs and later envelopes that no modulation row refers to. The line
 * builders read values through Reader, by names put together from a prefix such as "osc2_" and a
 * suffix such as "level".
 */
#include "engine/dsp/tide/describe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/dsp/tide/patch_text.h"

namespace dsp::tide::patch {

namespace {

// Looks parameters up by name. Every name passed in must exist, since row dereferences the result
// of index without a test; a renamed parameter has to be renamed in the strings here too. It holds
// the map by reference, so the map must outlive it.
struct Reader {
  const ParamMap& map;
  std::size_t row(const std::string& name) const { return *index(name); }
  double v(const std::string& name) const { return value(map, row(name)); }
  std::string t(const std::string& name) const { return text(row(name), v(name)); }
  std::string r(const std::string& name) const { return number(display_round(v(name))); }
  // Adds only the plus: 7 gains one, while 0 and negative values go to number unchanged.
  std::string signed_num(const std::string& name) const {
    const double x = v(name);
    return (x > 0 ? "+" : "") + number(x);
  }
  // Cuts toward zero instead of rounding, so 4.9 reads as 4.
  std::string whole(const std::string& name) const {
    return fmt::format("{}", std::int64_t(std::trunc(v(name))));
  }
};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string voice_line(const Reader& p, const std::optional<std::string>& preset) {
  std::string s = preset ? "\"" + *preset + "\": " : "";
  // Truncated first, then clamped, so 0.9 still reads as poly and anything from 2 up reads as
  // legato.
  const auto mode = std::clamp<std::int64_t>(std::int64_t(std::trunc(p.v("mode"))), 0, 2);
  s += mode == 0 ? "poly" : mode == 1 ? "mono" : "legato";
  if (mode == 0) s += " " + p.whole("voices") + " voices";
  if (p.v("glide_ms") > 0) {
    s += ", glide " + p.t("glide_ms");
    if (p.v("glide_legato") > 0.5) s += " (legato only)";
  }
  s += ", level " + p.t("level_db");
  if (p.v("pitch") != 0) s += ", pitch " + p.t("pitch");
  return s;
}

std::string osc_line(const Reader& p, int n) {
  const std::string o = "osc" + std::to_string(n) + "_";
  std::string s = "osc" + std::to_string(n) + ": " + p.t(o + "table") + " pos " + p.r(o + "pos");
  // Tuning offsets are named only when they differ from zero, which keeps the line short for a
  // plain oscillator. Unison, warp and pan below follow the same idea with their own neutral
  // values.
  if (p.v(o + "octave") != 0) s += ", " + p.signed_num(o + "octave") + " oct";
  if (p.v(o + "semi") != 0) s += ", " + p.signed_num(o + "semi") + " st";
  if (p.v(o + "fine") != 0) s += ", " + p.signed_num(o + "fine") + " ct";
  if (p.v(o + "unison") > 1)
    s += ", unison " + p.whole(o + "unison") + " detune " + p.r(o + "detune") + " blend " + p.r(o + "blend") +
         " width " + p.r(o + "width");
  if (p.v(o + "warp") > 0) {
    s += ", warp " + p.t(o + "warp") + " " + p.r(o + "warp_amt");
    // The choice is stored as a double, so it is rounded before comparing. Only kinds 6 and 7 name
    // a warp source.
    const auto warp = std::llround(p.v(o + "warp"));
    if (warp == 6 || warp == 7) s += " from " + p.t(o + "warp_src");
  }
  s += ", level " + p.r(o + "level");
  if (p.v(o + "pan") != 0) s += ", pan " + p.r(o + "pan");
  if (p.v(o + "phase_rand") < 0.5) s += ", fixed phase";
  return s + " -> " + p.t(o + "route");
}

std::string filter_line(const Reader& p, int n) {
  const std::string f = "filter" + std::to_string(n) + "_";
  std::string s = "filter" + std::to_string(n) + ": " + p.t(f + "type") + " " + p.t(f + "cutoff") + " res " +
                  p.r(f + "res");
  if (p.v(f + "drive") > 0) s += " drive " + p.r(f + "drive");
  if (p.v(f + "keytrack") != 0) s += " keytrack " + p.r(f + "keytrack");
  // Types from 8 up show morph even when it is 0; lower types show it only when it is set.
  if (p.v(f + "type") >= 8 || p.v(f + "morph") != 0) s += " morph " + p.r(f + "morph");
  if (p.v(f + "mix") < 1) s += " mix " + p.r(f + "mix");
  return s;
}

std::string lfo_line(const Reader& p, int n) {
  const std::string l = "lfo" + std::to_string(n) + "_";
  // A sync setting above 0 takes the place of the rate, so the two never appear together.
  std::string s = "lfo" + std::to_string(n) + ": " + p.t(l + "shape") + " " +
                  (p.v(l + "sync") > 0 ? p.t(l + "sync") : p.t(l + "rate"));
  if (p.v(l + "retrig") <= 0.5) s += " free";
  if (p.v(l + "poly") > 0.5) s += " per-voice";
  if (p.v(l + "fade_ms") > 0) s += " fade-in " + p.t(l + "fade_ms");
  // Shape 7 also lists its steps. The count is held at 0 or more before the cast, because
  // converting a negative double to an unsigned type is undefined. The LFO number counts from 1
  // here and from 0 in step_texts.
  if (std::llround(p.v(l + "shape")) == 7) {
    const auto k = std::size_t(std::max(0.0, std::trunc(p.v(l + "steps"))));
    s += " [" + step_texts(p.map, std::size_t(n - 1), 0, k) + "]";
  }
  return s;
}

}  // namespace

// env counts from 0 while the parameter names count from 1: env 0 reads env1_attack_ms and its
// siblings. Hold is added at the end, and only when it is longer than 0.
std::string env_text(const ParamMap& map, std::size_t env) {
  const Reader p{map};
  const std::string e = "env" + std::to_string(env + 1) + "_";
  std::string s = "A " + p.t(e + "attack_ms") + " D " + p.t(e + "decay_ms") + " S " + p.r(e + "sustain") +
                  " R " + p.t(e + "release_ms");
  if (p.v(e + "hold_ms") > 0) s += " hold " + p.t(e + "hold_ms");
  return s;
}

// source and destination index the name tables directly, so a row must hold valid ones; only via
// is range-checked.
std::string mod_line(const ActiveMod& m) {
  std::string s = std::string(SOURCES[m.source]) + " -> " + std::string(PARAMS[m.destination].name) + " " +
                  depth_text(m.destination, m.amount);
  // A via of 0 means that the row has none.
  if (m.via != 0 && m.via < kSources) s += " via " + std::string(SOURCES[m.via]);
  return s;
}

// The slot is counted from 1 in the output. JSON has no number for infinity or NaN, so such an
// amount is written as null.
nlohmann::json mod_json(const ActiveMod& m) {
  const double a = display_round(m.amount);
  nlohmann::json j = {{"slot", m.slot + 1},
                      {"from", SOURCES[m.source]},
                      {"to", PARAMS[m.destination].name},
                      {"amount", std::isfinite(a) ? nlohmann::json(a) : nlohmann::json(nullptr)}};
  if (m.via != 0 && m.via < kSources) j["via"] = SOURCES[m.via];
  return j;
}

// Gives no line for a macro that no row uses, either as its source or as its via.
std::optional<std::string> macro_line(const ParamMap& map, std::span<const ActiveMod> rows,
                                      std::size_t macro) {
  // The four macros follow one another in the source numbering: macro index 0 is source 15 and
  // index 3 is source 18.
  const std::uint32_t src = std::uint32_t(15 + macro);
  const bool used = std::any_of(rows.begin(), rows.end(),
                                [&](const ActiveMod& m) { return m.source == src || m.via == src; });
  if (!used) return std::nullopt;
  // Relies on the macro parameters lying in adjacent rows. The local variable does not hide the
  // row in row::macro1, because lookup of a name before :: ignores variables.
  const std::size_t row = row::macro1 + macro;
  return "macro" + std::to_string(macro + 1) + " = " + number(display_round(value(map, row))) + " (" +
         macro_label(map, macro) + ")";
}

// The case numbers are positions in RACK_UNITS, and the unit's name there also forms the parameter
// prefix, so a change to that table's order must be made here as well. unit must be a valid
// position, since the table is read before the switch; the default then serves the units after 15.
std::string fx_summary(const ParamMap& map, std::size_t unit) {
  const Reader p{map};
  const std::string u(RACK_UNITS[unit]);
  const std::string f = "fx_" + u + "_";
  switch (unit) {
    case 0:
      return "dist " + p.t(f + "type") + " " + p.t(f + "drive_db") + " mix " + p.t(f + "mix");
    case 1:
      return "filter " + p.t(f + "type") + " " + p.t(f + "cutoff") + " res " + p.t(f + "res");
    case 2:
      return "chorus " + p.t(f + "rate_hz") + " depth " + p.t(f + "depth_ms") + " mix " + p.t(f + "mix");
    case 3:
      return "phaser " + p.t(f + "rate_hz") + " mix " + p.t(f + "mix");
    case 4:
      return "flanger " + p.t(f + "rate_hz") + " fb " + p.t(f + "feedback") + " mix " + p.t(f + "mix");
    case 5:
      return "eq low " + p.t(f + "low_db") + " @ " + p.t(f + "low_hz") + ", mid " + p.t(f + "mid_db") +
             " @ " + p.t(f + "mid_hz") + ", high " + p.t(f + "high_db") + " @ " + p.t(f + "high_hz");
    case 6:
      // The mode decides which parameters are worth naming: amount and mix for multiband,
      // threshold and ratio otherwise.
      if (p.v(f + "mode") > 0.5)
        return "multiband comp amount " + p.t(f + "amount") + " mix " + p.t(f + "mix");
      return "comp " + p.t(f + "threshold_db") + " " + p.t(f + "ratio") + ":1";
    case 7: {
      // As with the LFOs, a sync setting above 0 is shown in place of the free time.
      std::string s = "delay " + (p.v(f + "sync") > 0 ? p.t(f + "sync") : p.t(f + "time_ms")) + " fb " +
                      p.t(f + "feedback");
      if (p.v(f + "ping_pong") > 0.5) s += " ping-pong";
      return s + " mix " + p.t(f + "mix");
    }
    case 8:
      return "reverb size " + p.t(f + "size") + " mix " + p.t(f + "mix");
    case 9:
      return "shimmer " + p.t(f + "pitch") + " decay " + p.t(f + "decay_s") + " s mix " + p.t(f + "mix");
    case 10:
      return "dimension " + p.t(f + "amount") + " mix " + p.t(f + "mix");
    case 11:
      return "shifter " + p.t(f + "mode") + " " + p.t(f + "hz") + " mix " + p.t(f + "mix");
    case 12:
      return "resonator " + p.t(f + "chord") + " tune " + p.t(f + "tune") + " mix " + p.t(f + "mix");
    case 13:
      return "gate " + p.t(f + "pattern") + " " + p.t(f + "rate") + " depth " + p.t(f + "depth");
    case 14:
      return "tape stop " + p.t(f + "stop");
    case 15:
      return "wah " + p.t(f + "type") + " " + p.t(f + "low_hz") + " range " + p.t(f + "range") + " mix " +
             p.t(f + "mix");
    default:
      return "pump " + p.t(f + "rate") + " depth " + p.t(f + "depth") + " mix " + p.t(f + "mix");
  }
}

// preset only labels the result: it opens the first summary line and fills the "preset" field,
// which is null without one.
nlohmann::json describe(const ParamMap& map, const std::optional<std::string>& preset) {
  const Reader p{map};
  const std::vector<ActiveMod> rows = collect_mods(map);
  // A source also counts as used when it appears only as the via of another row.
  const auto used = [&](std::uint32_t src) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const ActiveMod& m) { return m.source == src || m.via == src; });
  };
  std::vector<std::string> lines{voice_line(p, preset)};
  for (int n = 1; n <= 3; ++n)
    if (p.v("osc" + std::to_string(n) + "_on") > 0.5) lines.push_back(osc_line(p, n));
  if (p.v("sub_on") > 0.5)
    lines.push_back("sub: " + p.t("sub_shape") + " " + number(p.v("sub_octave")) + " oct, level " +
                    p.r("sub_level") + " -> " + p.t("sub_route"));
  if (p.v("noise_on") > 0.5)
    lines.push_back("noise: " + p.t("noise_type") + " level " + p.r("noise_level") + " color " +
                    p.r("noise_color") + " -> " + p.t("noise_route"));
  for (int n = 1; n <= 2; ++n)
    if (p.v("filter" + std::to_string(n) + "_on") > 0.5) lines.push_back(filter_line(p, n));
  // Routing and balance are mentioned only when both filters are on.
  if (p.v("filter1_on") > 0.5 && p.v("filter2_on") > 0.5)
    lines.push_back("filters: " + p.t("routing") + ", balance " + p.r("filter_balance"));
  // The first envelope is listed whether or not a row refers to it; the later ones need a
  // reference.
  lines.push_back("env1 (amp): " + env_text(map, 0) + ", velocity->level " + p.r("velocity_amp"));
  // Envelope numbers equal their source numbers here, while env_text counts from 0, hence n - 1.
  for (std::uint32_t n = 2; n <= 4; ++n)
    if (used(n)) lines.push_back("env" + std::to_string(n) + ": " + env_text(map, n - 1));
  // LFO sources come right after the envelopes: LFO 1 is source 5 and LFO 4 is source 8.
  for (std::uint32_t n = 1; n <= 4; ++n)
    if (used(n + 4)) lines.push_back(lfo_line(p, int(n)));
  if (!rows.empty()) {
    std::vector<std::string> parts;
    for (const auto& m : rows) parts.push_back(mod_line(m));
    lines.push_back("mods: " + join(parts, "; "));
  }
  std::vector<std::string> macros;
  for (std::size_t m = 0; m < 4; ++m)
    if (auto line = macro_line(map, rows, m)) macros.push_back(*line);
  if (!macros.empty()) lines.push_back("macros: " + join(macros, ", "));
  std::vector<std::string> fx;
  // Units appear in the order rack_order gives, not in index order, so the joined text shows the
  // patch's own chain.
  for (std::uint8_t u : rack_order(map))
    if (unit_on(map, u)) fx.push_back(fx_summary(map, u));
  lines.push_back("fx: " + (fx.empty() ? std::string("none") : join(fx, " > ")));
  nlohmann::json mods = nlohmann::json::array();
  for (const auto& m : rows) mods.push_back(mod_json(m));
  // The summary is one string with a line break between sections. Free slots are counted out of
  // 32, so 5 rows leave 27; the min keeps the unsigned subtraction from wrapping if there were
  // ever more rows.
  return {{"preset", preset ? nlohmann::json(*preset) : nlohmann::json(nullptr)},
          {"summary", join(lines, "\n")},
          {"mods", std::move(mods)},
          {"free_mod_slots", std::uint64_t(32 - std::min<std::size_t>(rows.size(), 32))}};
}

}  // namespace dsp::tide::patch
