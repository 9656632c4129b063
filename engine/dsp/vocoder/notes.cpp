/*
 * Turns words into parameter numbers and notes into chords for the vocoder. Text comes in through
 * row_text, which asks enum_value, which picks the word table by parameter name. Chords and
 * snapping work on note numbers and a 12-entry scale mask, so any octave shares the same mask
 * entry. Nothing here keeps state between calls.
 */
#include "engine/dsp/vocoder/notes.h"

#include <cmath>
#include <span>
#include <string>

#include "engine/theory/key_name.h"
#include "engine/util/unicode.h"

namespace dsp::vocoder {

namespace {

// One accepted spelling and its number. Words are stored in the form enum_value produces: lower
// case, with underscores for spaces and hyphens. A spelling stored otherwise would not match.
struct VcWord {
  std::string_view word;
  double value;
};

constexpr VcWord k_vo_carrier[] = {{"synth", 0},    {"builtin", 0},   {"built_in", 0},
                                   {"internal", 0}, {"sidechain", 1}, {"side_chain", 1},
                                   {"track", 1},    {"external", 1},  {"key", 1}};
// Each parameter has its own table because a word can differ in meaning between them: "unison" is
// 0 for chord but 3 for wave.
constexpr VcWord k_vo_notes[] = {
    {"follow", 0},   {"auto", 0},    {"sung", 0},      {"voice", 0},     {"pitch", 0},  {"chord", 1},
    {"hold", 1},     {"held", 1},    {"fixed", 1},     {"midi", 2},      {"keys", 2},   {"played", 2},
    {"keyboard", 2}, {"harmony", 3}, {"harmonise", 3}, {"harmonize", 3}, {"chords", 3}, {"steady", 3}};
constexpr VcWord k_vo_chord[] = {
    {"unison", 0},   {"off", 0},    {"none", 0},  {"mono", 0},  {"single", 0}, {"octave", 1},  {"octaves", 1},
    {"fifth", 2},    {"fifths", 2}, {"power", 2}, {"triad", 3}, {"triads", 3}, {"harmony", 3}, {"seventh", 4},
    {"sevenths", 4}, {"7", 4},      {"7th", 4},   {"open", 5},  {"wide", 5},   {"spread", 5}};
constexpr VcWord k_vo_wave[] = {{"saw", 0},  {"sawtooth", 0}, {"square", 1}, {"pulse", 2},    {"narrow", 2},
                                {"buzz", 2}, {"reed", 2},     {"super", 3},  {"supersaw", 3}, {"unison", 3}};
constexpr VcWord k_vo_freeze[] = {{"on", 1},  {"yes", 1}, {"true", 1}, {"hold", 1},
                                  {"off", 0}, {"no", 0},  {"false", 0}};

std::optional<double> vo_lookup(std::span<const VcWord> words, std::string_view word) {
  for (const VcWord& w : words) {
    if (w.word == word) return w.value;
  }
  return std::nullopt;
}

// The second remainder brings negative notes into 0 to 11: -1 % 12 is -1 in C++, and (-1 + 12) %
// 12 gives 11.
int vo_pc(int note) noexcept { return ((note % 12) + 12) % 12; }

// The k-th scale note above r (r itself need not be in the scale).
int vo_scale_up(int r, int k, const ScaleMask& mask) noexcept {
  int n = r;
  for (int step = 0; step < k; ++step) {
    // The guard ends the search after one octave, so an empty mask moves up 12 per step instead of
    // looping forever. In C major from 48, k = 2 passes 49, stops on 50, passes 51 and ends on 52.
    for (int guard = 0; guard < 12; ++guard) {
      ++n;
      if (mask[static_cast<std::size_t>(vo_pc(n))] != 0) break;
    }
  }
  return n;
}

// A note name with its octave ("C3" = 48) or a plain number, rounded.
std::optional<double> vo_note(std::string_view text) {
  const auto note = theory::note_number(text);
  if (!note) return std::nullopt;
  return static_cast<double>(std::round(*note));
}

}  // namespace

std::optional<double> enum_value(std::string_view name, std::string_view value) {
  // Root is a note rather than a word from a list, so it skips the lower-casing and the
  // underscores.
  if (name == "root") return vo_note(util::unicode_trim(value));
  std::string word = util::unicode_lower(util::unicode_trim(value));
  for (char& c : word) {
    if (c == ' ' || c == '-') c = '_';
  }
  if (name == "carrier") return vo_lookup(k_vo_carrier, word);
  if (name == "notes") return vo_lookup(k_vo_notes, word);
  if (name == "chord") return vo_lookup(k_vo_chord, word);
  if (name == "wave") return vo_lookup(k_vo_wave, word);
  if (name == "freeze") return vo_lookup(k_vo_freeze, word);
  return std::nullopt;
}

Tones chord_tones(int r, unsigned kind, const ScaleMask& mask) noexcept {
  int in_scale = 0;
  for (std::uint8_t m : mask) in_scale += m != 0 ? 1 : 0;
  // Stepping two scale notes at a time gives thirds in scales of about seven notes. In chromatic
  // it would give whole tones, so scales outside 5 to 8 notes use fixed major intervals.
  const bool scalar = in_scale >= 5 && in_scale <= 8;
  const auto up = [&](int k) { return vo_scale_up(r, k, mask); };
  Tones t;
  switch (kind) {
    case 1:
      t.notes = {r, r + 12, 0, 0};
      t.count = 2;
      break;
    case 2:
      t.notes = {r, r + 7, r + 12, 0};
      t.count = 3;
      break;
    // On D (50) in C major this gives 50, 53, 57, a minor triad; with the fixed intervals it would
    // be 50, 54, 57. Slots past count hold 0 and are not notes.
    case 3:
      t.notes = scalar ? std::array<int, 4>{r, up(2), up(4), 0} : std::array<int, 4>{r, r + 4, r + 7, 0};
      t.count = 3;
      break;
    case 4:
      t.notes =
          scalar ? std::array<int, 4>{r, up(2), up(4), up(6)} : std::array<int, 4>{r, r + 4, r + 7, r + 11};
      t.count = 4;
      break;
    // The third moves up an octave, so 48 in C major gives 48, 55, 64.
    case 5:
      t.notes =
          scalar ? std::array<int, 4>{r, up(4), up(2) + 12, 0} : std::array<int, 4>{r, r + 7, r + 16, 0};
      t.count = 3;
      break;
    default:
      t.notes = {r, 0, 0, 0};
      t.count = 1;
      break;
  }
  return t;
}

int nearest_in_scale(const ScaleMask& mask, float x) noexcept {
  const auto a = static_cast<int>(std::round(x));
  bool found = false;
  int best = a;
  float dist = 0;
  // Six semitones either way covers all twelve pitch classes, so a mask with one note set is
  // enough to find a match.
  for (int c = a - 6; c <= a + 6; ++c) {
    if (mask[static_cast<std::size_t>(vo_pc(c))] == 0) continue;
    const float d = std::fabs(static_cast<float>(c) - x);
    // Candidates rise, and a later one must be closer by more than 0.0001, so rounding noise
    // cannot break a tie upward. In C major, 61 lies 1 from both 60 and 62 and gives 60.
    if (!found || d < dist - 0.0001f) {
      best = c;
      dist = d;
      found = true;
    }
  }
  return best;
}

util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  if (const std::optional<double> v = enum_value(row.name, text)) return *v;
  return util::fail("parameter '" + std::string(row.name) + "' must be a number");
}

}  // namespace dsp::vocoder
