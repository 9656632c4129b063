/*
 * Maps parameter names, typed text and modulation slots onto rows of the PARAMS table and back to
 * numbers, knob positions and JSON. A ParamMap may leave rows out: value() supplies the default,
 * and merge() erases an entry that equals it. Choice text goes through match_key(), then alias(),
 * then the row's name list in enum_value(), and the position in that list is the stored number.
 * The name lists, the name index and the modulation destinations are built together on first use
 * and only read afterwards. Modulation slots are written by set_mod() and decoded by read_slot(),
 * whose result in_use() relies on to tell which rows matter at present.
 */
#include "engine/dsp/tide/parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::tide {

namespace {

bool ends_with(std::string_view s, std::string_view tail) { return s.ends_with(tail); }
bool starts_with(std::string_view s, std::string_view head) { return s.starts_with(head); }

// Halves go away from zero whatever the floating-point rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
double round_half_away(double v) noexcept { return std::round(v); }

// Names past `limit` are dropped without a mark; unknown_message() uses this to keep its
// suggestions to 24.
std::string join(std::span<const std::string> names, std::size_t limit = SIZE_MAX) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

std::vector<std::string> list(std::initializer_list<std::string_view> names) {
  return {names.begin(), names.end()};
}

// The position of a name in its list is the number a map stores, so inserting or reordering names
// changes what existing values mean. The keys of by_name are views of the PARAMS names and own no
// text.
struct Lists {
  std::unordered_map<std::string_view, std::size_t> by_name;
  std::vector<std::uint16_t> destinations;
  std::vector<std::string> tables, dsts, sources, mode, routing, warp, warp_src, route, sub_shape, noise_type,
      filter_type, lfo_shape, sync, dist_type, dist_quality, fx_filter_type, comp_mode, shimmer_pitch,
      shifter_mode, chord, gate_pattern, wah_direction, wah_type, pump_shape, pump_trigger;
};

const Lists& lists() {
  // A function-local static: the first caller builds it, and concurrent first callers wait for
  // that build. A destination name absent from PARAMS makes at() throw here, so a row renamed in
  // the table must be renamed in these literals too.
  static const Lists built = [] {
    Lists l;
    const auto rows = PARAMS;
    for (std::size_t i = 0; i < rows.size(); ++i) l.by_name.emplace(rows[i].name, i);
    // Destinations: a fixed part, then every continuous row of each rack unit after its
    // switch and place, less the compressor and hall rows that only configure the unit.
    static constexpr std::string_view osc_rows[] = {"pos",    "semi",  "fine",  "level",   "pan",
                                                    "detune", "blend", "width", "warp_amt"};
    // The order of these calls fixes the destination numbers that slots store. The three
    // oscillators take entries 0 to 26 and the sub and noise rows 27 to 31, so filter1_cutoff is
    // entry 32 and is stored as 33. A row added in the middle would shift every later number.
    auto add = [&](const std::string& name) { l.destinations.push_back(std::uint16_t(l.by_name.at(name))); };
    for (int n = 1; n <= 3; ++n)
      for (auto r : osc_rows) add("osc" + std::to_string(n) + "_" + std::string(r));
    for (auto r : {"sub_level", "sub_pan", "noise_level", "noise_pan", "noise_color"}) add(r);
    for (int n = 1; n <= 2; ++n)
      for (auto r : {"cutoff", "res", "drive", "morph", "mix"}) add("filter" + std::to_string(n) + "_" + r);
    for (auto r : {"filter_balance", "pitch", "fine", "level_db", "glide_ms"}) add(r);
    for (int n = 1; n <= 4; ++n)
      for (auto r : {"attack_ms", "hold_ms", "decay_ms", "sustain", "release_ms"})
        add("env" + std::to_string(n) + "_" + r);
    for (int n = 1; n <= 4; ++n) add("lfo" + std::to_string(n) + "_rate");
    static constexpr std::string_view skipped[] = {"fx_comp_threshold_db", "fx_comp_ratio",
                                                   "fx_comp_attack_ms",    "fx_comp_release_ms",
                                                   "fx_comp_makeup_db",    "fx_shimmer_low_cut"};
    for (std::size_t u = 0; u < kRackUnits; ++u) {
      // Starting two rows in skips the unit's switch and place. The end bound reads the offset of
      // the next unit, so RACK_OFFSETS needs one entry beyond the last unit.
      for (std::size_t r = RACK_BASE + RACK_OFFSETS[u] + 2; r < RACK_BASE + RACK_OFFSETS[u + 1]; ++r) {
        if (control_kind(r) != ControlKind::Continuous) continue;
        const std::string_view name = rows[r].name;
        if (std::find(std::begin(skipped), std::end(skipped), name) != std::end(skipped)) continue;
        // Of the hall's rows only the mix can be modulated.
        if (starts_with(name, "fx_reverb_") && name != "fx_reverb_mix") continue;
        l.destinations.push_back(std::uint16_t(r));
      }
    }
    // The user tables follow the built-in ones, so "User 1" has the value kBuiltins, and a further
    // built-in table would move all three.
    for (std::size_t i = 0; i < tables::kBuiltins; ++i) l.tables.emplace_back(tables::table_name(i));
    for (int k = 1; k <= 3; ++k) l.tables.push_back("User " + std::to_string(k));
    // The leading "none" puts the names one ahead of the rows: dsts[d] names destinations[d - 1],
    // and 0 means no destination.
    l.dsts.emplace_back("none");
    for (auto row : l.destinations) l.dsts.emplace_back(rows[row].name);
    l.sources.assign(SOURCES.begin(), SOURCES.end());
    l.mode = list({"poly", "mono", "legato"});
    l.routing = list({"serial", "parallel"});
    // in_use() tests for fm and ring by their positions, 6 and 7, so those two must keep their
    // places.
    l.warp = list(
        {"off", "sync", "bend_plus", "bend_minus", "pwm", "mirror", "fm", "ring", "phase_dist", "quantize"});
    l.warp_src = list({"osc1", "osc2", "osc3", "sub"});
    l.route = list({"filter1", "filter2", "both", "direct", "dry"});
    l.sub_shape = list({"sine", "triangle", "saw", "square"});
    l.noise_type = list({"white", "pink", "brown", "digital"});
    l.filter_type =
        list({"lp12", "lp24", "hp12", "hp24", "bp", "notch", "peak", "ladder", "comb", "formant"});
    // "steps" must stay at position 7, the number in_use() compares with before it marks the step
    // rows.
    l.lfo_shape =
        list({"sine", "triangle", "saw_up", "saw_down", "square", "sample_hold", "smooth_random", "steps"});
    l.sync = list({"off", "4/1", "2/1", "1/1", "1/2", "1/2t", "1/4d", "1/4", "1/4t", "1/8d", "1/8", "1/8t",
                   "1/16d", "1/16", "1/16t", "1/32"});
    l.dist_type =
        list({"soft", "tube", "hard", "fuzz", "fold", "bitcrush", "diode", "sinefold", "downsample", "asym"});
    l.dist_quality = list({"off", "2x", "4x"});
    l.fx_filter_type = list({"lp", "hp", "bp", "notch"});
    l.comp_mode = list({"compressor", "multiband"});
    l.shimmer_pitch = list({"octave", "fifth", "two_octaves", "octave_down"});
    l.shifter_mode = list({"shift", "ring"});
    l.chord = list({"unison", "octaves", "fifths", "major", "minor", "sus"});
    l.gate_pattern =
        list({"eighths", "sixteenths", "offbeat", "gallop", "tresillo", "syncopated", "broken", "rolling"});
    l.wah_direction = list({"up", "down"});
    l.wah_type = list({"bp", "lp"});
    l.pump_shape = list({"sidechain", "hard", "swell", "reverse", "offbeat", "chop", "tremolo"});
    l.pump_trigger = list({"tempo", "sidechain"});
    return l;
  }();
  return built;
}

// Per row: the choice list, or null (the row is not a choice row).
const std::vector<std::string>* choices_of(std::size_t row) {
  // The bound is tested first because control_kind() indexes PARAMS unchecked.
  if (row >= kRows || control_kind(row) != ControlKind::Choice) return nullptr;
  const Lists& l = lists();
  const std::string_view n = PARAMS[row].name;
  if (ends_with(n, "_table")) return &l.tables;
  if (n == "mode") return &l.mode;
  if (n == "routing") return &l.routing;
  if (n == "sub_shape") return &l.sub_shape;
  if (n == "noise_type") return &l.noise_type;
  if (n == "fx_dist_type") return &l.dist_type;
  if (n == "fx_dist_quality") return &l.dist_quality;
  if (n == "fx_filter_type") return &l.fx_filter_type;
  if (n == "fx_comp_mode") return &l.comp_mode;
  if (n == "fx_shimmer_pitch") return &l.shimmer_pitch;
  if (n == "fx_shifter_mode") return &l.shifter_mode;
  if (n == "fx_resonator_chord") return &l.chord;
  if (n == "fx_gate_pattern") return &l.gate_pattern;
  if (n == "fx_wah_direction") return &l.wah_direction;
  if (n == "fx_wah_type") return &l.wah_type;
  if (n == "fx_pump_shape") return &l.pump_shape;
  if (n == "fx_pump_trigger") return &l.pump_trigger;
  if (ends_with(n, "_warp_src")) return &l.warp_src;
  if (ends_with(n, "_warp")) return &l.warp;
  if (ends_with(n, "_route")) return &l.route;
  if (ends_with(n, "_sync") || n == "fx_gate_rate" || n == "fx_pump_rate") return &l.sync;
  if (starts_with(n, "filter") && ends_with(n, "_type")) return &l.filter_type;
  if (starts_with(n, "lfo") && ends_with(n, "_shape")) return &l.lfo_shape;
  if (starts_with(n, "mod") && (ends_with(n, "_src") || ends_with(n, "_via"))) return &l.sources;
  if (starts_with(n, "mod") && ends_with(n, "_dst")) return &l.dsts;
  // A choice row that no test above recognises ends here too. merge() then holds it to the row's
  // own range only, enum_value() refuses text for it, and its JSON carries no "choice".
  return nullptr;
}

// Both sides are spelled the way match_key() leaves them, lower-case letters and digits only:
// "saw_up" has to be written "sawup", or the later comparison never succeeds.
struct Alias {
  std::string_view from, to;
};

// The replacement of `key` among the aliases of the row's family; the key itself otherwise.
std::string alias(std::string_view name, std::string key) {
  auto pick = [&](std::initializer_list<Alias> table) -> std::optional<std::string> {
    for (const Alias& a : table)
      if (key == a.from) return std::string(a.to);
    return std::nullopt;
  };
  std::optional<std::string> hit;
  // fx_filter_type stays out of this family because it starts with "fx_". Its own names are lp,
  // hp, bp and notch, and turning "lp" into "lp12" would leave nothing to match.
  if (starts_with(name, "filter") && ends_with(name, "_type")) {
    hit = pick({{"lp", "lp12"},
                {"lpf", "lp12"},
                {"lowpass", "lp12"},
                {"lowpass12", "lp12"},
                {"lp4", "lp24"},
                {"lowpass24", "lp24"},
                {"hp", "hp12"},
                {"hpf", "hp12"},
                {"highpass", "hp12"},
                {"highpass12", "hp12"},
                {"highpass24", "hp24"},
                {"bp12", "bp"},
                {"bandpass", "bp"},
                {"moog", "ladder"},
                {"ladder24", "ladder"},
                {"vowel", "formant"}});
  } else if (ends_with(name, "_shape")) {
    // The sub oscillator has a single saw, while the LFO list splits it into saw_up and saw_down;
    // a bare "saw" or "ramp" therefore means the rising one everywhere but on sub_shape.
    const std::string_view saw = name == "sub_shape" ? "saw" : "sawup";
    hit = pick({{"sh", "samplehold"},
                {"random", "samplehold"},
                {"sampleandhold", "samplehold"},
                {"tri", "triangle"},
                {"saw", saw},
                {"ramp", saw},
                {"rampup", saw},
                {"rampdown", "sawdown"},
                {"pulse", "square"},
                {"noise", "smoothrandom"},
                {"smooth", "smoothrandom"},
                {"step", "steps"},
                {"custom", "steps"},
                {"drawn", "steps"}});
  } else if (ends_with(name, "_sync") || name == "fx_gate_rate" || name == "fx_pump_rate") {
    // The targets are note lengths without their slash: "2 bars" arrives as "2bars", becomes "21"
    // and so matches "2/1", which is choice 2.
    hit = pick({{"none", "off"},
                {"free", "off"},
                {"0", "off"},
                {"1bar", "11"},
                {"bar", "11"},
                {"2bar", "21"},
                {"2bars", "21"},
                {"4bar", "41"},
                {"4bars", "41"}});
  } else if (ends_with(name, "_src") || ends_with(name, "_via")) {
    hit = pick({{"at", "aftertouch"},
                {"pressure", "aftertouch"},
                {"mw", "modwheel"},
                {"mod", "modwheel"},
                {"wheel", "modwheel"},
                {"pb", "pitchbend"},
                {"bend", "pitchbend"},
                {"vel", "velocity"},
                {"key", "keytrack"},
                {"note", "keytrack"},
                {"keytracking", "keytrack"},
                {"rand", "random"},
                {"ampenv", "env1"}});
  } else if (ends_with(name, "_dst")) {
    // Short names are settled here, before the partial search in enum_value(), where "cutoff"
    // would fit both filters and be refused as ambiguous. They go to the first filter or to the
    // rows level_db and fine.
    hit = pick({{"res", "filter1res"},
                {"resonance", "filter1res"},
                {"cutoff", "filter1cutoff"},
                {"level", "leveldb"},
                {"volume", "leveldb"},
                {"vibrato", "fine"}});
  } else if (ends_with(name, "_warp")) {
    // "bend" alone is part of both bend_plus and bend_minus, so it is given to the first.
    // "phasedistortion" is longer than the listed name and a partial search could not find it.
    hit = pick({{"pd", "phasedist"}, {"phasedistortion", "phasedist"}, {"bend", "bendplus"}, {"am", "ring"}});
  }
  return hit ? *hit : key;
}

// Suggestions come in two passes: rows that contain the typed key, then, if there are none, rows
// of the same section. "osc1_cutof" is part of no row name, so the second pass offers the osc1
// rows.
std::string unknown_message(std::string_view name) {
  const std::string key = match_key(name);
  std::vector<std::string> close;
  const auto rows = PARAMS;
  // An empty key, as from "--", would be found in every name and suggest the whole table.
  if (!key.empty()) {
    for (const ParamSpec& row : rows)
      if (match_key(row.name).find(key) != std::string::npos) close.emplace_back(row.name);
  }
  // Without an underscore find() gives npos and the whole name counts as the section.
  const std::string_view first = name.substr(0, name.find('_'));
  if (close.empty() && first.size() >= 3) {
    for (const ParamSpec& row : rows) {
      const std::string_view rf = row.name.substr(0, row.name.find('_'));
      if (rf == first && row.name.find("_s1") == std::string_view::npos) close.emplace_back(row.name);
    }
  }
  if (!close.empty()) return "Tide has no parameter '" + std::string(name) + "'. Close: " + join(close, 24);
  return "Tide has no parameter '" + std::string(name) +
         "'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, mod1-32_*, macro1-4, "
         "fx_<unit>_* "
         "(fx_params all=true lists everything)";
}

// Accepts one plain decimal number with an optional sign and surrounding blanks. Infinity and NaN
// are parsed rather than refused, so callers may receive a non-finite value; merge() is where
// those are turned away.
std::optional<double> parse_number(std::string_view text) {
  text = util::trim_ascii(text);
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const std::string lower = util::ascii_lower(body);
  if (lower == "inf" || lower == "infinity") return negative ? -INFINITY : INFINITY;
  if (lower == "nan") return NAN;
  // Requiring a digit or a point here keeps from_chars from accepting a second minus, as in "--5".
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
    return std::nullopt;
  double v = 0;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // All of the text must be consumed, so "12ms" fails, and so does "1e999", which is out of range
  // for a double.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

// The unit string alone decides the kind. A row in a new whole-number unit counts as Continuous,
// is not rounded by merge() and becomes a modulation destination if it sits in the rack, unless
// the unit is added here. `row` must be below kRows.
ControlKind control_kind(std::size_t row) noexcept {
  const std::string_view u = PARAMS[row].unit;
  if (u == "bool") return ControlKind::Toggle;
  if (u == "enum") return ControlKind::Choice;
  if (u == "oct" || u == "slot" || u == "steps" || u == "voices") return ControlKind::Stepped;
  return ControlKind::Continuous;
}

Curve curve_of(std::size_t row) noexcept {
  const ParamSpec& p = PARAMS[row];
  // The logarithmic curve divides by the lower bound, so it needs one above zero; a Hz row that
  // starts at 0 falls through to Linear.
  if ((p.unit == "Hz" || p.unit == "s") && float(p.min) > 0) return Curve::Log;
  // The cube spends most of the travel on short times: on a range of 0 to 1000 ms the middle
  // position gives 125 ms.
  if (p.unit == "ms") return Curve::Cubic;
  return Curve::Linear;
}

// The inverse of value_of_pos(), held to 0..1. On a logarithmic row from 20 to 20000, the value
// 200 gives log(10) / log(1000), a third of the travel.
float pos_of_value(std::size_t row, float value) noexcept {
  const ParamSpec& p = PARAMS[row];
  const float lo = float(p.min), hi = float(p.max);
  float pos = 0;
  switch (curve_of(row)) {
    case Curve::Log:
      // Raising the value to at least lo keeps the logarithm defined for zero and negative input,
      // and NaN is read as lo, so these land on position 0.
      pos = std::log(std::max(std::isnan(value) ? lo : value, lo) / lo) / std::log(hi / lo);
      break;
    case Curve::Cubic:
      pos = std::cbrt(std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f));
      break;
    case Curve::Linear:
      pos = (value - lo) / (hi - lo);
      break;
  }
  if (pos < 0) return 0;
  if (pos > 1) return 1;
  return pos;
}

// Takes the bounds as arguments, so it also serves ranges that are not PARAMS rows. Log multiplies
// by equal ratios: from 20 to 20000, a third of the way gives 200. That curve needs lo and hi
// above zero.
float curve_value(Curve kind, float lo, float hi, float pos) noexcept {
  pos = std::clamp(pos, 0.0f, 1.0f);
  switch (kind) {
    case Curve::Log:
      return lo * std::pow(hi / lo, pos);
    case Curve::Cubic:
      return lo + (hi - lo) * pos * pos * pos;
    case Curve::Linear:
      break;
  }
  return lo + (hi - lo) * pos;
}

float value_of_pos(std::size_t row, float pos) noexcept {
  const ParamSpec& p = PARAMS[row];
  return curve_value(curve_of(row), float(p.min), float(p.max), pos);
}

// Views the static lists, so the span stays valid while the program runs. A slot's destination
// number d is entry d - 1.
std::span<const std::uint16_t> destinations() noexcept { return lists().destinations; }

// Reduces text to what names are compared by: case, blanks and punctuation vanish, so "Filter 1
// Cutoff" and "filter1_cutoff" both give "filter1cutoff". Text without letters or digits gives an
// empty key, which callers test for before a partial search.
std::string match_key(std::string_view text) {
  // Lowered as Unicode first: a few letters outside ASCII lower to an ASCII one (the Kelvin
  // sign to "k"); every other multi-byte character then drops out whole.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
  // ASCII text skips this pass and is lowered in the loop. The string has to outlive the loop,
  // which reads it through a view.
  const std::string lowered = ascii ? std::string() : util::unicode_lower(text);
  std::string key;
  for (unsigned char c : ascii ? text : std::string_view(lowered)) {
    if (c >= 'A' && c <= 'Z')
      key += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      key += char(c);
  }
  return key;
}

// Looks the name up exactly, case and underscores included; the loose matching of match_key()
// serves choice text and suggestions, not this lookup.
std::optional<std::size_t> index(std::string_view name) noexcept {
  const Lists& l = lists();
  const auto it = l.by_name.find(name);
  if (it == l.by_name.end()) return std::nullopt;
  return it->second;
}

// Returns the stored number as it is, neither clamped nor rounded. A map not filled through
// merge() can hold anything, which is why the readers below round and test ranges themselves.
// `row` must be below kRows.
double value(const ParamMap& map, std::size_t row) noexcept {
  const ParamSpec& p = PARAMS[row];
  const auto it = map.find(p.name);
  return it == map.end() ? p.default_value : it->second;
}

// Applies the edits one by one and stops at the first that fails; those before it remain in
// `target`, so a caller that needs all or nothing merges into a copy.
util::Status merge(ParamMap& target, const ParamMap& edits) {
  for (const auto& [name, edit] : edits) {
    const auto row = index(name);
    if (!row) return util::fail(unknown_message(name));
    // Tested before the clamp, which would let NaN through and quietly turn infinity into the
    // row's limit.
    if (!std::isfinite(edit)) return util::fail(name + " must be a finite number");
    const ParamSpec& p = PARAMS[*row];
    double v = std::clamp(edit, p.min, p.max);
    const ControlKind kind = control_kind(*row);
    if (kind != ControlKind::Continuous) v = round_half_away(v);
    if (kind == ControlKind::Choice) {
      // The name list may be shorter than the row's range: with three names, a 5 becomes 2, the
      // last valid position.
      if (const auto* names = choices_of(*row)) v = std::min(v, double(names->size() - 1));
    }
    // Dropping defaults keeps the map small and lets value() answer for the row. The comparison
    // follows clamping and rounding, so an edit that only ends up at the default is dropped as
    // well.
    if (v == p.default_value)
      target.erase(name);
    else
      target.insert_or_assign(name, v);
  }
  return {};
}

// string_value() comes back empty only for an unknown name, so the failure below concerns a
// ParamSpec that is not in the table.
util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  if (auto v = string_value(row.name, text)) return std::move(*v);
  return util::fail("Tide has no parameter '" + std::string(row.name) + "'");
}

// Two layers of failure: an empty optional means there is no such parameter, a failed Result means
// the text does not suit it. The number is not held to the row's range and a stepped row is not
// rounded; merge() does both.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text) {
  const auto row = index(name);
  if (!row) return std::nullopt;
  switch (control_kind(*row)) {
    case ControlKind::Toggle: {
      const std::string key = match_key(text);
      if (key == "1" || key == "on" || key == "yes" || key == "true") return util::Result<double>(1.0);
      if (key == "0" || key == "no" || key == "off" || key == "false") return util::Result<double>(0.0);
      return util::Result<double>(util::fail(std::string(name) + " is on/off"));
    }
    case ControlKind::Choice:
      return enum_value(*row, text);
    default:
      break;
  }
  if (const auto v = parse_number(text)) return util::Result<double>(*v);
  return util::Result<double>(util::fail(std::string(name) + " needs a number"));
}

std::optional<std::span<const std::string>> enum_names(std::size_t row) {
  const auto* names = choices_of(row);
  if (!names) return std::nullopt;
  return std::span<const std::string>(*names);
}

// Text is matched against names and never read as a position: in the list osc1, osc2, osc3, sub,
// the text "2" finds osc2 and returns 1.
util::Result<double> enum_value(std::size_t row, std::string_view text) {
  const std::string_view name = PARAMS[row].name;
  const auto* names = choices_of(row);
  if (!names) return util::fail("'" + std::string(name) + "' is a number, not a named choice");
  const std::string key = alias(name, match_key(text));
  // Whole names go first, since one may be part of another: "fold" is distortion type 4 but also
  // lies inside "sinefold", and the partial search alone would call it ambiguous.
  for (std::size_t i = 0; i < names->size(); ++i)
    if (match_key((*names)[i]) == key) return double(i);
  std::vector<std::string> near;
  std::size_t hit = 0;
  if (!key.empty()) {
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (match_key((*names)[i]).find(key) != std::string::npos) {
        near.push_back((*names)[i]);
        hit = i;
      }
    }
  }
  // A fragment is accepted only if exactly one name contains it: "quant" fits just quantize among
  // the warps and gives 9.
  if (near.size() == 1) return double(hit);
  const std::string head = "'" + std::string(text) + "' is not a choice for " + std::string(name) + ".";
  // Short lists are quoted whole. Longer ones quote just the names that contain the text, or point
  // to where the list can be seen.
  if (names->size() <= 40) return util::fail(head + " Use one of: " + join(*names));
  if (near.size() >= 2) return util::fail(head + " Use one of: " + join(near));
  if (ends_with(name, "_table")) return util::fail(head + " See synth_tables");
  return util::fail(head + " See fx_params with all=true");
}

// Decodes the first four rows of a slot: source, destination, amount, via. The result is empty if
// the slot does nothing, that is, if source or destination is none or out of range, or the amount
// is 0.
std::optional<ActiveMod> read_slot(const ParamMap& map, std::size_t slot) {
  const std::size_t b = kModBase + kModStride * slot;
  const double src = round_half_away(value(map, b));
  const double dst = round_half_away(value(map, b + 1));
  const double amt = value(map, b + 2);
  // Written as negated range tests so that a NaN source or destination, which fails every
  // comparison, leaves the slot inactive.
  if (!(src >= 1 && src <= 22) || !(dst >= 1 && dst <= double(kDestinations)) || amt == 0)
    return std::nullopt;
  ActiveMod m;
  m.slot = std::uint32_t(slot);
  m.source = std::uint32_t(src);
  // Numbers start at 1 because 0 is none. The test above admits up to kDestinations, so the list
  // built in lists() must hold at least that many rows.
  m.destination = destinations()[std::size_t(dst) - 1];
  m.amount = amt;
  const double via = round_half_away(value(map, b + 3));
  // The cap keeps the conversion defined for huge or infinite values; zero, negative and NaN all
  // become 0, no via.
  m.via = via > 0 ? std::uint32_t(std::min(via, 4294967295.0)) : 0;
  return m;
}

std::vector<ActiveMod> collect_mods(const ParamMap& map) {
  std::vector<ActiveMod> mods;
  for (std::size_t s = 0; s < kModSlots; ++s)
    if (auto m = read_slot(map, s)) mods.push_back(*m);
  return mods;
}

// Marks the rows that matter with the current settings, starting from none. Section switches are
// marked even when off, so that a view limited to used rows still shows how to turn a section on.
InUse in_use(const ParamMap& map) {
  InUse used{};
  const auto mods = collect_mods(map);
  auto source_used = [&](std::uint32_t s) {
    return std::any_of(mods.begin(), mods.end(),
                       [&](const ActiveMod& m) { return m.source == s || m.via == s; });
  };
  auto on = [&](std::size_t row) { return value(map, row) > 0.5; };
  // Truncates where other readers round; for values stored by merge() there is no difference,
  // since choice and stepped rows are already whole.
  auto whole = [&](std::size_t row) { return std::trunc(value(map, row)); };
  // Rows 11 to 14 matter only while modulation sources 15 to 18 are in play, row 11 going with
  // source 15; the other rows of this range always count.
  for (std::size_t r = 0; r <= 18; ++r) used[r] = r < 11 || r > 14 || source_used(std::uint32_t(r + 4));
  for (std::size_t n = 0; n < 3; ++n) {
    const std::size_t b = kOscBase + kOscStride * n;
    used[b] = true;
    if (!on(b)) continue;
    for (std::size_t o : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 17}) used[b + o] = true;
    // These three rows have an effect only when row b + 10 is above 1.
    if (value(map, b + 10) > 1) used[b + 11] = used[b + 12] = used[b + 13] = true;
    const double warp = whole(b + 14);
    used[b + 15] = warp != 0;
    // 6 and 7 are fm and ring in the warp list, the two modes that read a modulator.
    used[b + 16] = warp == 6 || warp == 7;
  }
  auto section = [&](std::size_t b, std::size_t rows) {
    used[b] = true;
    if (on(b))
      for (std::size_t r = 1; r < rows; ++r) used[b + r] = true;
  };
  section(kSubBase, 6);
  section(kNoiseBase, 7);
  section(kFilterBase, 8);
  section(kFilterBase + kFilterStride, 8);
  for (std::size_t n = 0; n < 4; ++n) {
    // Envelope 1 counts without any routing; the others only as the source or via of an active
    // slot, where envelope n + 1 is source n + 1.
    const bool any = n == 0 || source_used(std::uint32_t(n + 1));
    for (std::size_t r = 0; r < 8; ++r) used[kEnvBase + kEnvStride * n + r] = any;
  }
  for (std::size_t n = 0; n < 4; ++n) {
    if (!source_used(std::uint32_t(5 + n))) continue;
    const std::size_t b = kLfoBase + kLfoStride * n;
    for (std::size_t r = 0; r <= 6; ++r) used[b + r] = true;
    if (whole(b) == 7) {
      used[b + 7] = used[b + 8] = true;
      // Only the steps being played are marked: a count of 4 marks rows b + 9 to b + 12. The clamp
      // keeps the loop within sixteen step rows.
      const std::size_t j = std::size_t(std::clamp(whole(b + 8), 2.0, 16.0));
      for (std::size_t s = 0; s < j; ++s) used[b + 9 + s] = true;
    }
  }
  std::array<bool, kModSlots> active{};
  for (const ActiveMod& m : mods) active[m.slot] = true;
  // Besides the active slots, the first inactive one is marked, so there is always a free slot on
  // view to fill while one remains.
  bool offered = false;
  for (std::size_t s = 0; s < kModSlots; ++s) {
    if (!active[s]) {
      if (offered) continue;
      offered = true;
    }
    for (std::size_t r = 0; r < kModStride; ++r) used[kModBase + kModStride * s + r] = true;
  }
  for (std::size_t u = 0; u < kRackUnits; ++u) {
    const std::size_t b = RACK_BASE + RACK_OFFSETS[u];
    used[b] = true;
    if (on(b))
      for (std::size_t r = b; r < RACK_BASE + RACK_OFFSETS[u + 1]; ++r) used[r] = true;
  }
  return used;
}

// The excluded range includes both ends. `all` waives the in-use test but not the exclusions or
// the name test.
bool automatable(std::size_t row, std::size_t excluded_first, std::size_t excluded_last, bool all,
                 const InUse& used) noexcept {
  if (row >= kRows || (row >= excluded_first && row <= excluded_last)) return false;
  if (!all && !used[row]) return false;
  const std::string_view n = PARAMS[row].name;
  // Rows that pick a wavetable or wire a modulation are refused even with `all`; the "_src" ending
  // also covers the warp source rows.
  return !(ends_with(n, "_table") || ends_with(n, "_src") || ends_with(n, "_dst") || ends_with(n, "_via"));
}

namespace {
nlohmann::json row_json(const ParamMap& map, std::size_t row) {
  const ParamSpec& p = PARAMS[row];
  const double v = value(map, row);
  nlohmann::json j = nlohmann::json::object();
  j["name"] = p.name;
  // JSON has no infinity or NaN, so such a value is written as null.
  j["value"] = std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
  j["min"] = p.min;
  // Destination rows report the number of real destinations instead of the table's own maximum.
  j["max"] = ends_with(p.name, "_dst") ? double(kDestinations) : p.max;
  j["default"] = p.default_value;
  j["unit"] = p.unit;
  j["text"] = p.help;
  if (const auto* names = choices_of(row)) {
    // A NaN reads as the first choice; an infinite value past the last names none.
    const double i = std::isnan(v) ? 0.0 : std::max(std::round(v), 0.0);
    // The bound is tested on the double, before the cast, because converting an infinite or huge
    // value to an index is undefined.
    j["choice"] =
        i < double(names->size()) ? nlohmann::json((*names)[std::size_t(i)]) : nlohmann::json(nullptr);
  }
  return j;
}
}  // namespace

std::string param_json(const ParamMap& map, std::size_t row) { return row_json(map, row).dump(); }

std::string params_view(const ParamMap& map, bool all) {
  const InUse used = in_use(map);
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t r = 0; r < kRows; ++r)
    if (all || used[r]) out.push_back(row_json(map, r));
  return out.dump();
}

// Adds, changes or removes the route between a source and a destination. Returns the slot number
// counted from 1, or 0 when the amount is 0 and there was no such route. The names and the amount
// are checked before the map is touched, so bad input leaves it as it was.
util::Result<std::uint32_t> set_mod(ParamMap& map, std::string_view source, std::string_view destination,
                                    std::optional<std::string_view> via, double amount) {
  // The first slot's rows stand in for every slot's, since the choice lists depend only on the
  // name's start and ending.
  const auto src = enum_value(kModBase, source);
  if (!src.ok()) return util::fail(src.error());
  const auto dst = enum_value(kModBase + 1, destination);
  if (!dst.ok()) return util::fail(dst.error());
  if (src.value() == 0 || dst.value() == 0)
    return util::fail("a modulation needs a source and a destination");
  if (!std::isfinite(amount)) return util::fail("amount must be a number between -1 and 1");
  // Stays empty if no via was given: an existing route then keeps its via, and a new one has none.
  std::optional<double> via_value;
  if (via && !via->empty()) {
    const auto v = enum_value(kModBase + 3, *via);
    if (!v.ok()) return util::fail(v.error());
    via_value = v.value();
  }
  auto clear = [&](std::size_t slot) {
    for (std::size_t r = 0; r < kModStride; ++r) map.erase(PARAMS[kModBase + kModStride * slot + r].name);
  };
  std::optional<std::size_t> found;
  for (std::size_t s = 0; s < kModSlots && !found; ++s) {
    const std::size_t b = kModBase + kModStride * s;
    // A route is identified by its source and destination alone, so setting the same pair again
    // changes its amount instead of taking a second slot.
    if (value(map, b) == src.value() && value(map, b + 1) == dst.value()) found = s;
  }
  if (found && amount == 0) {
    clear(*found);
    return std::uint32_t(*found + 1);
  }
  if (!found && amount == 0) return std::uint32_t(0);
  if (!found) {
    std::array<bool, kModSlots> active{};
    for (const ActiveMod& m : collect_mods(map)) active[m.slot] = true;
    for (std::size_t s = 0; s < kModSlots && !found; ++s)
      if (!active[s]) found = s;
    if (!found)
      return util::fail("all 32 modulation slots are in use; remove one by setting its amount to 0");
    // An inactive slot can still hold leftovers, such as a via beside an amount of 0; without
    // clearing, the new route would inherit them.
    clear(*found);
  }
  const std::size_t b = kModBase + kModStride * *found;
  ParamMap edits{{std::string(PARAMS[b].name), src.value()},
                 {std::string(PARAMS[b + 1].name), dst.value()},
                 {std::string(PARAMS[b + 2].name), std::clamp(amount, -1.0, 1.0)}};
  if (via_value) edits.insert_or_assign(std::string(PARAMS[b + 3].name), *via_value);
  if (auto merged = merge(map, edits); !merged.ok()) return util::fail(merged.error());
  return std::uint32_t(*found + 1);
}

// order[k] is the unit that comes k-th. For three units at places 2, 1, 1 the result would be 1,
// 2, 0: equal places keep table order.
std::array<std::uint8_t, kRackUnits> order_by_position(const std::array<double, kRackUnits>& pos) noexcept {
  std::array<std::uint8_t, kRackUnits> order{};
  for (std::size_t u = 0; u < kRackUnits; ++u) order[u] = std::uint8_t(u);
  // Insertion sort: stable, allocation-free, and a NaN never compares below anything, so it
  // keeps its place.
  for (std::size_t i = 1; i < kRackUnits; ++i) {
    for (std::size_t j = i; j > 0 && pos[order[j]] < pos[order[j - 1]]; --j)
      std::swap(order[j], order[j - 1]);
  }
  return order;
}

std::array<std::uint8_t, kRackUnits> rack_order(const ParamMap& map) {
  std::array<double, kRackUnits> pos{};
  for (std::size_t u = 0; u < kRackUnits; ++u) pos[u] = value(map, RACK_BASE + RACK_OFFSETS[u] + 1);
  return order_by_position(pos);
}

// The bound is tested first, so an unknown unit reads as off and never indexes RACK_OFFSETS.
bool unit_on(const ParamMap& map, std::size_t unit) noexcept {
  return unit < kRackUnits && value(map, RACK_BASE + RACK_OFFSETS[unit]) > 0.5;
}

}  // namespace dsp::tide
