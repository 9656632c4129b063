/*
 * Turns the engine's source indices and parameter rows into the labels, captions and colours a
 * person reads. The source tables share one numbering, 0 for none up to 22, so a change to that
 * order has to reach each of them and the number ranges in the colour and polarity tests.
 * param_labels splits a parameter's raw name into a group and a tail, and humanize makes the tail
 * readable. Nothing but constant tables is kept between calls.
 */
#include "app/features/inspector/panels/tide_names.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <stdexcept>

#include "engine/dsp/tide/parameters.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace app::inspector::tide {

namespace theme = ::panels::theme;

Color source_colour(std::size_t s) noexcept {
  if (s >= 1 && s <= 4) return theme::rgb(0x9e, 0xf0, 0xd2);
  if (s >= 5 && s <= 8) return theme::rgb(0x5c, 0xb0, 0xff);
  if (s >= 15 && s <= 18) return theme::rgb(0xe6, 0xdf, 0xc4);
  return theme::rgb(0x8a, 0xab, 0xb1);
}

bool source_is_lfo(std::size_t s) noexcept { return s >= 5 && s <= 8; }

bool source_is_bipolar(std::size_t s) noexcept { return source_is_lfo(s) || s == 10 || s == 13 || s == 14; }

bool source_value_bipolar(std::size_t s) noexcept { return source_is_bipolar(s) || s == 19; }

std::string_view source_key(std::size_t s) noexcept {
  return dsp::tide::SOURCES[std::min<std::size_t>(s, dsp::tide::kSources - 1)];
}

namespace modview {

std::string source_label(std::size_t s) {
  static constexpr std::array<std::string_view, 23> k_labels = {
      "None",    "Amp Env",  "Env 2",   "Env 3",      "Env 4",     "LFO 1",         "LFO 2",     "LFO 3",
      "LFO 4",   "Velocity", "Key",     "Aftertouch", "Mod Wheel", "Pitch Bend",    "Random",    "Macro 1",
      "Macro 2", "Macro 3",  "Macro 4", "Chaos",      "Follower",  "Note Pressure", "Note Slide"};
  if (s >= k_labels.size()) return std::string(source_key(s));
  return std::string(k_labels[s]);
}

std::string source_tab_label(std::size_t s) {
  static constexpr std::array<std::string_view, 23> k_tabs = {
      "",        "AMP ENV",  "ENV 2",   "ENV 3", "ENV 4",  "LFO 1",    "LFO 2",  "LFO 3",
      "LFO 4",   "VELOCITY", "KEY",     "TOUCH", "WHEEL",  "BEND",     "RANDOM", "MACRO 1",
      "MACRO 2", "MACRO 3",  "MACRO 4", "CHAOS", "FOLLOW", "PRESSURE", "SLIDE"};
  // Entry 0 of the table is blank, so source 0 takes its upper-cased key, as an index past the end
  // does; a bare lookup would give a tab with no text.
  if (s == 0 || s >= k_tabs.size()) {
    return util::ascii_upper(source_key(s));
  }
  return std::string(k_tabs[s]);
}

// The table is built on the first call and lives until the program ends, so the span stays valid.
// Sources 1 to 22 each stand in exactly one group; inside PLAYING, 12 (Mod Wheel) comes ahead of
// 11 (Aftertouch).
std::span<const SourceGroup> source_groups() {
  static const std::array<SourceGroup, 4> k_groups = {{
      {"ENVELOPES", {1, 2, 3, 4}},
      {"LFOS", {5, 6, 7, 8}},
      {"MACROS", {15, 16, 17, 18}},
      {"PLAYING", {9, 10, 12, 11, 13, 21, 22, 14, 19, 20}},
  }};
  return k_groups;
}

}  // namespace modview

namespace names {

namespace {

bool drop_suffix(std::string& t, std::string_view suffix, std::size_t at_least) {
  if (t.size() >= at_least && t.ends_with(suffix)) {
    t.resize(t.size() - suffix.size());
    return true;
  }
  return false;
}

// Replaces `word` where it stands between underscores or the text's ends.
void replace_word(std::string& t, std::string_view word, std::string_view with) {
  // After a replacement the search goes on behind the new text, so a replacement that holds the
  // word itself can't loop. In "warp_pos" the word "pos" ends the text and is replaced; in
  // "position" a letter follows it, so it stays.
  std::size_t at = 0;
  while ((at = t.find(word, at)) != std::string::npos) {
    const bool starts = at == 0 || t[at - 1] == '_';
    const std::size_t end = at + word.size();
    const bool ends = end == t.size() || t[end] == '_';
    if (starts && ends) {
      t.replace(at, word.size(), with);
      at += with.size();
    } else {
      at = end;
    }
  }
}

bool has_param(const std::string& name) { return dsp::tide::index(name).has_value(); }

}  // namespace

// The order of steps matters: suffixes go first, then whole words are replaced while underscores
// still mark their edges, and only then do underscores become spaces. "low_cut_hz" passes through
// "low_cut" and "low cut" to "Low cut".
std::string humanize(std::string_view tail) {
  std::string t(tail);
  drop_suffix(t, "_ms", 3);
  drop_suffix(t, "_db", 3);
  drop_suffix(t, "_hz", 3);
  drop_suffix(t, "_s", 2);
  static constexpr std::pair<std::string_view, std::string_view> k_words[] = {
      {"res", "resonance"},     {"pos", "wavetable position"}, {"semi", "semitones"},
      {"low_cut", "low cut"},   {"high_cut", "high cut"},      {"warp_amt", "warp amount"},
      {"predelay", "pre-delay"}};
  for (const auto& [w, r] : k_words) replace_word(t, w, r);
  for (char& c : t)
    if (c == '_') c = ' ';
  if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  return t;
}

// The order must follow RACK_UNITS, because param_labels finds a unit's index there and looks its
// name up here.
std::string_view unit_name(std::size_t unit) noexcept {
  static constexpr std::array<std::string_view, 17> k_units = {
      "Distortion", "Filter", "Chorus",    "Phaser",   "Flanger",   "EQ",
      "Compressor", "Delay",  "Reverb",    "Shimmer",  "Dimension", "Shifter",
      "Resonator",  "Gate",   "Tape Stop", "Auto Wah", "Pump"};
  return unit < k_units.size() ? k_units[unit] : std::string_view("Effect");
}

std::string_view unit_description(std::size_t unit) noexcept {
  static constexpr std::array<std::string_view, 17> k_texts = {
      "Drive into one of ten shapes, from soft tape to fold and bit crush",
      "A filter after the synth, with its own resonance: the classic sweep",
      "Detuned, delayed copies, for width and shimmer",
      "Moving notches: the swirl",
      "A short swept comb: the jet",
      "Low shelf, mid bell and high shelf. Drag the points",
      "Glue or squash; multiband for the big upward sound",
      "Echoes in time with the song, ping-pong optional",
      "Room to hall to endless",
      "A reverb that climbs: pitched-up feedback in the tail",
      "Wide, still stereo from short modulated delays",
      "Frequency shift or ring modulation: metallic and off the grid",
      "Tuned strings that ring along with the notes",
      "Rhythmic chops from a pattern",
      "The slow-down of a tape machine stopping",
      "A wah that opens as you play harder",
      "Sidechain-style ducking in time, or from a real key"};
  return unit < k_texts.size() ? k_texts[unit] : std::string_view();
}

std::pair<std::string, std::string> param_labels(std::size_t row) {
  if (row >= dsp::tide::kRows) throw std::out_of_range(fmt::format("Tide has no parameter row {}", row));
  const std::string n(dsp::tide::PARAMS[row].name);
  if (n.starts_with("fx_")) {
    const std::string_view rest = std::string_view(n).substr(3);
    for (std::size_t u = 0; u < dsp::tide::RACK_UNITS.size(); ++u) {
      const std::string_view key = dsp::tide::RACK_UNITS[u];
      // The underscore after the key keeps a unit whose key merely begins a longer word from
      // matching, and the size test comes first so that the index stays in range. An "fx_" name
      // that matches no unit falls through to the "Voice" group at the end.
      if (rest.size() > key.size() && rest.starts_with(key) && rest[key.size()] == '_') {
        std::string name = humanize(rest.substr(key.size() + 1));
        const std::string stem = n.substr(0, n.size() - 3);
        // humanize drops "_hz" and "_db" alike, so two rows that differ only there would read the
        // same. When both exist, "low_hz" reads "Low freq" and "low_db" reads "Low gain"; a lone
        // one keeps the plain name.
        if (n.ends_with("_hz") && has_param(stem + "_db")) name += " freq";
        if (n.ends_with("_db") && has_param(stem + "_hz")) name += " gain";
        return {std::string(unit_name(u)), std::move(name)};
      }
    }
  }
  // Gives the single digit straight after the prefix, or -1 when there is none: "osc2_level" gives
  // 2. tail_after skips the prefix and that one digit, so it may be called only after a match.
  auto numbered = [&](std::string_view prefix) -> int {
    if (n.size() > prefix.size() && n.starts_with(prefix) &&
        std::isdigit(static_cast<unsigned char>(n[prefix.size()])))
      return n[prefix.size()] - '0';
    return -1;
  };
  auto tail_after = [&](std::string_view prefix) {
    std::string_view t = std::string_view(n).substr(prefix.size() + 1);
    while (!t.empty() && t.front() == '_') t.remove_prefix(1);
    return humanize(t);
  };
  if (int d = numbered("osc"); d >= 0) return {fmt::format("Osc {}", d), tail_after("osc")};
  if (int d = numbered("filter"); d >= 0) return {fmt::format("Filter {}", d), tail_after("filter")};
  if (int d = numbered("env"); d >= 0)
    return {d == 1 ? std::string("Amp Env") : fmt::format("Env {}", d), tail_after("env")};
  if (int d = numbered("lfo"); d >= 0) return {fmt::format("LFO {}", d), tail_after("lfo")};
  if (n.starts_with("sub_")) return {"Sub", humanize(std::string_view(n).substr(4))};
  if (n.starts_with("noise_")) return {"Noise", humanize(std::string_view(n).substr(6))};
  if (n == "fine") return {"Voice", "Fine tune"};
  return {"Voice", humanize(n)};
}

std::string param_display_name(std::size_t row) {
  auto [group, name] = param_labels(row);
  return group + " \u00b7 " + name;
}

std::string macro_caption(std::string_view label, std::size_t index) {
  if (label.empty()) return fmt::format("M{}", index + 1);
  std::size_t end = 0;
  // Steps by code point so that the cut doesn't fall inside a multi-byte character; `end` is a
  // byte offset, and a shorter label stops the loop early.
  for (int k = 0; k < 8 && end < label.size(); ++k) (void)util::next_code_point(label, end);
  return util::unicode_upper(label.substr(0, end));
}

}  // namespace names
}  // namespace app::inspector::tide
