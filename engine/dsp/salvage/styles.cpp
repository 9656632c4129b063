/*
 * Translates between cut words and `Cut` values, and resolves a style name to the parameter values
 * of a Chop device. Both style lookups scan one constant table, and `style_params` goes on to lay
 * the row it finds over the defaults registered for "chop". Nothing here changes after
 * compilation, so the spans and views handed out stay valid for the whole process and need no
 * lock.
 */
#include "engine/dsp/salvage/styles.h"

#include <string>
#include <utility>

#include "engine/dsp/registry.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::salvage {
namespace {

using V = StyleValue;

constexpr V k_raw[] = {{"keymap", 1}, {"play", 1},        {"pitch_lock", 0}, {"comp", 0.15},
                       {"width", 0},  {"release_ms", 30}, {"velocity", 0.4}};
constexpr V k_dusty[] = {{"keymap", 1},  {"play", 1},      {"pitch_lock", 0},  {"crush", 0.25},
                         {"filter", 1},  {"cutoff", 4200}, {"resonance", 0.1}, {"drive", 0.3},
                         {"comp", 0.35}, {"width", 0.1},   {"release_ms", 30}, {"velocity", 0.5}};
constexpr V k_gate[] = {{"keymap", 1}, {"play", 0},        {"pitch_lock", 0}, {"comp", 0.25},
                        {"width", 0},  {"release_ms", 15}, {"velocity", 0.4}};
// A key left out keeps the device's default: this set has no "width", so `style_params` leaves
// that row as the registry gives it.
constexpr V k_melody[] = {{"keymap", 0},       {"play", 0},     {"pitch_lock", 0}, {"comp", 0.3},
                          {"release_ms", 120}, {"glide_ms", 0}, {"delay", 0.12},   {"reverb", 0.15}};
constexpr V k_pad[] = {{"keymap", 2},        {"play", 2},          {"pitch_lock", 0}, {"attack_ms", 180},
                       {"release_ms", 1400}, {"filter", 1},        {"cutoff", 5200},  {"comp", 0.2},
                       {"reverb", 0.45},     {"reverb_size", 0.8}, {"width", 0.8}};
constexpr V k_stutter[] = {{"keymap", 1},   {"play", 0},   {"pitch_lock", 0}, {"stutter", 2},
                           {"squash", 0.4}, {"comp", 0.4}, {"release_ms", 20}};

// `values` only views one of the arrays above, so that array must have static storage.
struct Row {
  Style style;
  std::span<const V> values;
};

constexpr Row k_rows[] = {
    {{"raw", "The cuts as they are, one per key, one-shot: the classic chop"}, k_raw},
    {{"dusty", "Darker and crunchier: a little crush, a low-pass and tape-ish drive"}, k_dusty},
    {{"gate", "Plays only while held: tight, choppy flips"}, k_gate},
    {{"melody", "Pads from C2 pick a cut, keys from C4 play it as a melody"}, k_melody},
    {{"pad", "A cut held as a sustained pad: looped, slow in and out, wide, with a hall"}, k_pad},
    {{"stutter", "Sixteenth retriggers while held, squashed"}, k_stutter},
};

// Copied by index because `styles()` needs the `Style` parts side by side in memory. A row added
// to `k_rows` must be added here too, or lookups by name would find it while the list omits it.
constexpr Style k_styles[] = {k_rows[0].style, k_rows[1].style, k_rows[2].style,
                              k_rows[3].style, k_rows[4].style, k_rows[5].style};

}  // namespace

std::string_view cut_name(Cut cut) noexcept {
  switch (cut) {
    case Cut::Bars:
      return "bars";
    case Cut::Beats:
      return "beats";
    case Cut::Halves:
      return "halves";
    case Cut::Hits:
      return "hits";
    case Cut::Notes:
      return "notes";
  }
  // Reached only by a value outside the enumerators.
  return "beats";
}

std::optional<Cut> parse_cut(std::string_view text) {
  // The comparisons below are exact, so case and outer spaces must go first: " Half-Beats "
  // becomes "half-beats" and gives `Cut::Halves`.
  const std::string t = util::ascii_lower(util::unicode_trim(text));
  for (std::string_view w : {"bar", "bars"})
    if (t == w) return Cut::Bars;
  for (std::string_view w : {"beat", "beats", "quarters"})
    if (t == w) return Cut::Beats;
  for (std::string_view w : {"half", "halves", "eighths", "half-beats"})
    if (t == w) return Cut::Halves;
  for (std::string_view w : {"hits", "onsets", "transient", "transients"})
    if (t == w) return Cut::Hits;
  for (std::string_view w : {"note", "notes", "sung"})
    if (t == w) return Cut::Notes;
  return std::nullopt;
}

std::span<const Style> styles() noexcept { return k_styles; }

std::span<const StyleValue> style_values(std::string_view name) noexcept {
  for (const Row& row : k_rows)
    if (row.style.name == name) return row.values;
  // Unambiguous as "unknown", since every style sets at least one value.
  return {};
}

std::optional<ParamMap> style_params(std::string_view name) {
  for (const Row& row : k_rows) {
    if (row.style.name != name) continue;
    const BuiltinInfo* info = builtin_info("chop");
    // Without a registry entry the result holds the style's own values alone.
    ParamMap out = info != nullptr ? spec_defaults(info->params) : ParamMap{};
    // Must follow the defaults so that the style wins: "gate" ends with "release_ms" at 15
    // whatever the default. Keys and values go in unchecked, so the tables above must spell the
    // parameter names exactly and stay within their ranges.
    for (const auto& [key, value] : row.values) out.insert_or_assign(std::string(key), value);
    return out;
  }
  return std::nullopt;
}

}  // namespace dsp::salvage
