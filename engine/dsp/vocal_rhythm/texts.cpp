/*
 * Turns words typed for a parameter into its number. row_text passes the row's name and text to
 * enum_value, which picks the reader by name: step patterns and notes have their own, the rest are
 * normalised and looked up in a word table. A text that fits nothing comes back as no value, which
 * row_text turns into an error.
 */
#include "engine/dsp/vocal_rhythm/texts.h"

#include <array>
#include <utility>

#include "engine/theory/key_name.h"
#include "engine/util/unicode.h"

namespace dsp::vocal_rhythm {

namespace {

using VrWords = std::pair<std::string_view, double>;

// Words must be stored in the form vr_normalised returns, lower case with "_" for spaces and "-",
// or they can never match: "Tape-Stop" is looked up as "tape_stop".
constexpr VrWords k_vr_modes[] = {{"half", 0},    {"halftime", 0}, {"half_time", 0}, {"half_speed", 0},
                                  {"repeat", 1},  {"glitch", 1},   {"stutter", 1},   {"stutter_repeat", 1},
                                  {"reverse", 2}, {"rev", 2},      {"backwards", 2}, {"reverse_slices", 2},
                                  {"tape", 3},    {"stop", 3},     {"tapestop", 3},  {"tape_stop", 3}};
// The numbers are the cases analyse switches on in the Resonance: linked, mid and side, mid alone,
// side alone.
constexpr VrWords k_vr_stereo[] = {{"stereo", 0},   {"linked", 0},   {"lr", 0},      {"l/r", 0},
                                   {"mid_side", 1}, {"mid/side", 1}, {"midside", 1}, {"ms", 1},
                                   {"m/s", 1},      {"center", 2},   {"centre", 2},  {"mid", 2},
                                   {"mid_only", 2}, {"side", 3},     {"sides", 3},   {"side_only", 3}};
constexpr VrWords k_vr_switch[] = {{"on", 1}, {"yes", 1}, {"true", 1}, {"off", 0}, {"no", 0}, {"false", 0}};

template <std::size_t N>
std::optional<double> vr_lookup(const VrWords (&words)[N], std::string_view key) {
  for (const auto& [word, value] : words)
    if (word == key) return value;
  return std::nullopt;
}

// Trimmed of white space, lower case, spaces and "-" as "_" (as the other devices' words are read).
std::string vr_normalised(std::string_view text) {
  std::string out = util::unicode_lower(util::unicode_trim(text));
  for (char& c : out)
    if (c == ' ' || c == '-') c = '_';
  return out;
}

std::optional<double> vr_pattern_value(std::string_view text) {
  const std::string steps = pattern_steps(util::unicode_trim(text));
  if (steps.empty() || steps.size() > 8) return std::nullopt;
  unsigned bits = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    // Short patterns repeat: "x.." sets bits 0, 3 and 6, which is 73, and "...x...x" sets bits 3
    // and 7, which is 136. As there are at most 8 steps, the loop also checks every character.
    const char c = steps[k % steps.size()];
    if (c == 'x' || c == 'X' || c == '1') {
      bits |= 1u << k;
    } else if (c != '.' && c != '-' && c != 'o' && c != 'O' && c != '0') {
      return std::nullopt;
    }
  }
  return static_cast<double>(bits);
}

}  // namespace

std::string pattern_steps(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != ',' && c != '|' && c != '_') out += c;
  return out;
}

std::optional<double> enum_value(std::string_view name, std::string_view text) {
  // Read before normalising, which would turn the rest sign "-" into "_", a separator that
  // pattern_steps drops.
  if (name == "pattern") return vr_pattern_value(text);
  if (name == "robot_note") {
    const std::optional<unsigned> pc = theory::key_pitch_class(text);
    if (!pc) return std::nullopt;
    return static_cast<double>(*pc);
  }
  const std::string key = vr_normalised(text);
  if (name == "mode") return vr_lookup(k_vr_modes, key);
  if (name == "stereo") return vr_lookup(k_vr_stereo, key);
  if (name == "active" || name == "delta" || name == "robot" || name == "quantize" ||
      name == "follow_project")
    return vr_lookup(k_vr_switch, key);
  return std::nullopt;
}

util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  // Tests whether a value is present, not whether it is nonzero, since 0 is a valid result such as
  // "off" or "half".
  if (const std::optional<double> v = enum_value(row.name, text)) return *v;
  return util::fail("parameter '" + std::string(row.name) + "' must be a number");
}

}  // namespace dsp::vocal_rhythm
