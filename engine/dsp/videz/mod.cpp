/*
 * Turns written parameter text into numbers and numbers back into names, all driven by the
 * constant row table. Text enters through string_value, which finds the row by name and then reads
 * on/off words, a choice name or a decimal number, depending on the row's kind. Choices go on to
 * enum_value, which normalises the text, replaces aliases and returns the position of the matching
 * name. Those results are not yet clamped; merge clamps and rounds when it writes a patch into a
 * parameter map, and refuses unknown names with a list of close ones.
 */
#include "engine/dsp/videz/mod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/dsp/param_tables.h"
#include "engine/util/ascii.h"

namespace dsp::videz {
namespace {

using Names = std::span<const std::string_view>;

// The stored value is the position in the list, so "saw" is 2 and reordering would change what
// saved values mean. "variable" has to stay last because osc3_wave offers just the first six.
constexpr std::string_view kWaves[] = {"triangle",   "sharktooth",   "saw",     "square",
                                       "wide_pulse", "narrow_pulse", "variable"};
constexpr std::string_view kFootages[] = {"32", "16", "8", "4", "2"};
constexpr std::string_view kLfoShapes[] = {"triangle", "square",      "saw_up",       "saw_down",
                                           "sine",     "sample_hold", "smooth_random"};
// Runs parallel to kSyncBeats in mod.h: "1/4d" is at 5, where that table holds 1.5 beats. Change
// both together.
constexpr std::string_view kSyncs[] = {"off",  "4/1",  "2/1", "1/1",  "1/2",  "1/4d",  "1/4",
                                       "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
// "none" has to stay at 0 here and in kDestinations, since free_mod_slot in patch.cpp takes 0 as
// an unused modulation row.
constexpr std::string_view kSources[] = {"none",  "lfo1",     "lfo2",     "osc3",     "filter_env", "amp_env",
                                         "noise", "velocity", "keytrack", "modwheel", "aftertouch"};
constexpr std::string_view kDestinations[] = {"none", "pitch", "osc2_pitch", "cutoff", "resonance",
                                              "wave", "pwm",   "amp",        "drive"};
// Runs parallel to kStepBeats: "1/8t" is at 3, where that table holds a third of a beat.
constexpr std::string_view kRates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};

// Choice lists of the rows named one by one.
struct NamedStore {
  std::array<std::string_view, 2> voicing{"mono", "duo"};
  std::array<std::string_view, 3> priority{"last", "low", "high"};
  std::array<std::string_view, 2> glide_mode{"always", "legato"};
  std::array<std::string_view, 2> glide_curve{"linear", "exponential"};
  std::array<std::string_view, 2> env_trigger{"retrigger", "legato"};
  std::array<std::string_view, 2> sub_octave{"-1", "-2"};
  std::array<std::string_view, 2> sub_wave{"square", "sine"};
  std::array<std::string_view, 2> noise_type{"white", "pink"};
  std::array<std::string_view, 4> slope{"6", "12", "18", "24"};
  std::array<std::string_view, 4> keytrack{"off", "third", "two_thirds", "full"};
  std::array<std::string_view, 5> arp_mode{"up", "down", "up_down", "order", "random"};
};
// Has static storage because names_by_name hands out spans that point into these arrays.
const NamedStore kStore;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Exact names are tested before the suffixes, because sub_octave, sub_wave and osc3_wave also end
// in "_octave" or "_wave" and would otherwise get the wrong list.
std::optional<Names> names_by_name(std::string_view n) {
  if (n == "voicing") return Names(kStore.voicing);
  if (n == "priority") return Names(kStore.priority);
  if (n == "glide_mode") return Names(kStore.glide_mode);
  if (n == "glide_curve") return Names(kStore.glide_curve);
  if (n == "env_trigger") return Names(kStore.env_trigger);
  if (n == "osc3_wave") return Names(kWaves, 6);
  if (n == "sub_octave") return Names(kStore.sub_octave);
  if (n == "sub_wave") return Names(kStore.sub_wave);
  if (n == "noise_type") return Names(kStore.noise_type);
  if (n == "slope") return Names(kStore.slope);
  if (n == "keytrack") return Names(kStore.keytrack);
  if (n == "arp_mode") return Names(kStore.arp_mode);
  if (n == "arp_rate" || n == "seq_rate") return Names(kRates);
  if (ends_with(n, "_wave")) return Names(kWaves);
  if (ends_with(n, "_octave")) return Names(kFootages);
  if (ends_with(n, "_shape")) return Names(kLfoShapes);
  if (ends_with(n, "_sync")) return Names(kSyncs);
  if (ends_with(n, "_src")) return Names(kSources);
  if (ends_with(n, "_dst")) return Names(kDestinations);
  return std::nullopt;
}

std::string without(std::string s, char drop) {
  std::erase(s, drop);
  return s;
}

// Aliases of written choices (after normalising and dropping "-"), with their conditions.
std::string alias(std::string_view row, std::string t) {
  // The first match below wins, so rules bound to a row come before general ones for the same
  // word. Results are spelled without underscores, the form enum_value compares; a word with no
  // alias passes through unchanged.
  const bool lfo = starts_with(row, "lfo");
  const bool wave = ends_with(row, "_wave");
  const bool sync = ends_with(row, "_sync");
  const bool key = row == "keytrack";
  const auto any = [&](std::initializer_list<std::string_view> list) {
    for (std::string_view a : list)
      if (t == a) return true;
    return false;
  };
  if (key && any({"1", "on", "100"})) return "full";
  if (key && t == "0") return "off";
  // On the keytrack row "key" asks for full tracking; on other rows it means the modulation source
  // of that name.
  if (any({"key", "kbd"})) return key ? "full" : "keytrack";
  if (any({"13", "1/3", "onethird"})) return "third";
  if (any({"23", "2/3", "twothirds"})) return "twothirds";
  // Limited to LFO rows because "random" is itself a choice of arp_mode and must reach it
  // unchanged.
  if (lfo && any({"sh", "random", "samplehold", "sampleandhold"})) return "samplehold";
  if (t == "smooth") return "smoothrandom";
  if (any({"ramp", "sawtooth"})) return lfo ? "sawup" : "saw";
  if (t == "rampdown") return "sawdown";
  if (t == "tri") return "triangle";
  if (any({"shark", "trisaw", "sharktoothwave"})) return "sharktooth";
  if (any({"wide", "pulse"})) return "widepulse";
  if (t == "narrow") return "narrowpulse";
  // Limited to wave rows, since "pwm" is also a modulation destination and has to survive there.
  if (wave && any({"var", "pwm", "morph"})) return "variable";
  if (any({"mw", "mod", "wheel"})) return "modwheel";
  if (any({"at", "pressure"})) return "aftertouch";
  if (t == "vel") return "velocity";
  if (any({"fenv", "contour", "filterenv", "filterenvelope"})) return "filterenv";
  if (any({"aenv", "ampenv", "loudness", "ampenvelope"})) return "ampenv";
  if (any({"osc2", "osc2pitch"})) return "osc2pitch";
  if (any({"cut", "filter"})) return "cutoff";
  if (any({"res", "emphasis"})) return "resonance";
  if (any({"vca", "level", "volume"})) return "amp";
  if (any({"pw", "pulsewidth"})) return "pwm";
  if (any({"shape", "waveform"})) return "wave";
  if (any({"6db", "1pole"})) return "6";
  if (any({"12db", "2pole"})) return "12";
  if (any({"18db", "3pole"})) return "18";
  if (any({"24db", "4pole"})) return "24";
  // Limited to sync rows, since "none" is a real choice of the modulation sources and
  // destinations.
  if (sync && any({"free", "none"})) return "off";
  if (any({"para", "duophonic", "paraphonic"})) return "duo";
  if (any({"updown", "pingpong"})) return "updown";
  if (any({"played", "asplayed"})) return "order";
  if (t == "lowest") return "low";
  if (t == "highest") return "high";
  if (t == "exp") return "exponential";
  if (t == "lin") return "linear";
  return t;
}

std::string join(Names names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Brings a row name into the underscore-free form that normalize gives a key, so "Osc3 Wave" and
// "osc3_wave" both compare as "osc3wave".
std::string squeeze(std::string_view name) { return without(std::string(name), '_'); }

// Searches in two passes: rows whose squeezed name contains the normalised key, then, if there
// were none, rows that share the key's part before the first "_". With "osc3_waves" the first pass
// finds nothing and the second lists the names beginning with "osc3". If both fail, the message
// names the sections instead.
std::string suggestions(std::string_view key) {
  const auto rows = specs();
  std::string found;
  std::size_t count = 0;
  const auto add = [&](std::string_view name) {
    // Caps the message at 16 names; later matches are dropped silently.
    if (count == 16) return;
    if (count++) found += ", ";
    found += name;
  };
  const std::string norm = normalize(key);
  if (!norm.empty()) {
    for (const ParamSpec& r : rows)
      if (squeeze(r.name).find(norm) != std::string::npos) add(r.name);
  }
  if (count == 0) {
    // An empty head (a key that starts with "_") begins every name: the table's first rows.
    const std::string_view head = key.substr(0, key.find('_'));
    for (const ParamSpec& r : rows) {
      // Applies to this fallback alone; the substring search above can still list these names.
      if (starts_with(r.name, "seq_s")) continue;
      if (starts_with(r.name, head)) add(r.name);
    }
  }
  if (count > 0) return "Videz has no parameter '" + std::string(key) + "'. Close: " + found;
  return "Videz has no parameter '" + std::string(key) +
         "'. Sections: osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, feedback, cutoff, resonance, "
         "slope, drive, keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, glide_*, voicing, arp_*, "
         "seq_*, out_drive, delay_*, spring_*";
}

}  // namespace

std::span<const ParamSpec> specs() noexcept { return tables::videz_params; }

// The unit text alone decides the kind, so a new unit in the table reads as continuous unless it
// is added here. The row number is not checked and must be below kRows.
Kind kind(std::size_t r) noexcept {
  const std::string_view unit = tables::videz_params[r].unit;
  if (unit == "st" || unit == "oct" || unit == "steps") return Kind::Stepped;
  if (unit == "bool") return Kind::Switch;
  if (unit == "enum") return Kind::Choice;
  return Kind::Continuous;
}

// Clamping comes first so that rounding works on a value within the row's range: 7.6 on a stepped
// row with maximum 7 becomes 7, not 8. NaN would pass through both steps, which is why merge
// rejects it beforehand.
double stored(std::size_t r, double v) noexcept {
  const ParamSpec& s = tables::videz_params[r];
  v = std::clamp(v, s.min, s.max);
  return kind(r) == Kind::Continuous ? v : std::round(v);
}

std::string normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-') out += c;
  }
  return out;
}

std::optional<std::size_t> index(std::string_view name) noexcept {
  // The keys are views into the constant table, so they stay valid as long as the map does. If a
  // name occurred twice, emplace would keep the first row.
  static const std::unordered_map<std::string_view, std::size_t> kIndex = [] {
    std::unordered_map<std::string_view, std::size_t> m;
    for (std::size_t i = 0; i < kRows; ++i) m.emplace(tables::videz_params[i].name, i);
    return m;
  }();
  const auto it = kIndex.find(name);
  if (it == kIndex.end()) return std::nullopt;
  return it->second;
}

double value(const ParamMap& params, std::size_t r) noexcept {
  const auto it = params.find(tables::videz_params[r].name);
  return it == params.end() ? tables::videz_params[r].default_value : it->second;
}

util::Status merge(ParamMap& params, const ParamMap& patch) {
  for (const auto& [key, v] : patch) {
    const auto r = index(key);
    if (!r) return util::fail(suggestions(key));
    // Checked before stored, because a clamp would quietly turn infinity into the row's limit.
    if (!std::isfinite(v)) return util::fail(key + " must be a finite number");
    params.insert_or_assign(key, stored(*r, v));
  }
  return {};
}

// The range test has to precede kind, which indexes the table unchecked. Numeric and switch rows
// give none, as do rows past the end.
std::optional<std::span<const std::string_view>> enum_names(std::size_t r) noexcept {
  if (r >= kRows || kind(r) != Kind::Choice) return std::nullopt;
  return names_by_name(tables::videz_params[r].name);
}

// Returns the position of the matching name as a double. For slope, "12 dB" normalises to "12db",
// the alias makes it "12", and the result is 1. The row must be below kRows, since its name is
// read first.
util::Result<double> enum_value(std::size_t r, std::string_view text) {
  const std::string_view name = tables::videz_params[r].name;
  const auto names = enum_names(r);
  if (!names) return util::fail("'" + std::string(name) + "' is a number, not a named choice");
  std::string t;
  if (name == "sub_octave") {
    t = normalize(text);
    // "1 oct" and "-2 oct": the unit word is not part of the choice.
    while (!t.empty() && t.back() >= 'a' && t.back() <= 'z') t.pop_back();
    // The choices are "-1" and "-2", so a missing sign is added: "1 oct" shrinks to "1" and
    // becomes "-1". Text that was all letters ends up as "-" and matches nothing.
    if (t.empty() || t.front() != '-') t.insert(t.begin(), '-');
  } else {
    // Elsewhere a hyphen is just a separator, so "up-down" and "up_down" both become "updown".
    t = without(normalize(text), '-');
  }
  t = alias(name, t);
  const std::string bare = without(t, '_');
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::string c = normalize((*names)[i]);
    // The first test compares with the list name's hyphens removed. The second keeps them and is
    // the one that matches sub_octave, where "-2" must equal "-2".
    if (without(without(c, '-'), '_') == bare || c == t) return double(i);
  }
  return util::fail("'" + std::string(text) + "' is not a choice for " + std::string(name) +
                    ". Use one of: " + join(*names));
}

util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  if (auto v = string_value(row.name, text)) return std::move(*v);
  return util::fail("Videz has no parameter '" + std::string(row.name) + "'");
}

std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text) {
  const auto r = index(name);
  if (!r) return std::nullopt;
  switch (kind(*r)) {
    case Kind::Switch: {
      const std::string t = normalize(text);
      if (t == "1" || t == "on" || t == "yes" || t == "true") return util::Result<double>(1.0);
      if (t == "0" || t == "no" || t == "off" || t == "false") return util::Result<double>(0.0);
      return util::Result<double>(util::fail(std::string(name) + " is on/off"));
    }
    case Kind::Choice:
      return enum_value(*r, text);
    default:
      break;
  }
  std::string_view t = util::trim_ascii(text);
  // Strips a trailing unit: "-6 dB" loses "B", "d" and the space, leaving "-6". Other trailing
  // characters, such as "%", stop the loop and make the number fail below.
  while (!t.empty()) {
    const char c = t.back();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '\t') {
      t.remove_suffix(1);
    } else {
      break;
    }
  }
  const std::string s(t);
  // A decimal number only: strtod alone would also take hexadecimal, "nan(…)" and leading
  // white space.
  const bool decimal = !s.empty() && s.find_first_not_of("0123456789+-.eE") == std::string::npos;
  char* end = nullptr;
  const double v = decimal ? std::strtod(s.c_str(), &end) : 0;
  // Requiring strtod to consume the whole string rejects leftovers such as "1-2", which passes the
  // character check but parses only as far as "1".
  if (!decimal || end != s.c_str() + s.size())
    return util::Result<double>(util::fail(std::string(name) + " needs a number"));
  return util::Result<double>(v);
}

ParamMap defaults() {
  ParamMap m;
  m.reserve(kRows);
  for (const ParamSpec& r : specs()) m.insert_or_assign(std::string(r.name), r.default_value);
  return m;
}

// Tests for finite values and the upper bound before the cast to an index, which would be
// undefined for NaN or huge numbers. A value of 1.5 rounds to 2 and gives the third name.
std::string_view choice_name(std::size_t r, double v) noexcept {
  const auto names = enum_names(r);
  if (!names || !std::isfinite(v)) return "?";
  const double k = std::max(std::round(v), 0.0);
  if (k >= double(names->size())) return "?";
  return (*names)[std::size_t(k)];
}

}  // namespace dsp::videz
