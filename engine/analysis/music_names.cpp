/*
 * Passes key and note words on to the theory module; its own work is matching scale names against
 * a fixed table and reducing UTF-8 text to single bytes.
 */
#include "engine/analysis/music_names.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/theory/key_name.h"
#include "engine/theory/pitch.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace analysis {

namespace {

std::string lower(std::string_view text) { return util::unicode_lower(text); }

}  // namespace

std::optional<unsigned> key_index(std::string_view text) { return theory::key_pitch_class(text); }

std::optional<float> parse_note(std::string_view text) { return theory::note_number(text); }

std::vector<std::uint64_t> scale_steps(std::string_view name) {
  // The names these settings have always taken; the steps are the theory's.
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 13> k_names = {{
      {"major", 0},
      {"ionian", 0},
      {"minor", 1},
      {"aeolian", 1},
      {"natural minor", 1},
      {"dorian", 4},
      {"phrygian", 5},
      {"lydian", 6},
      {"mixolydian", 7},
      {"harmonic minor", 2},
      {"major pentatonic", 8},
      {"minor pentatonic", 9},
      {"blues", 10},
  }};
  // The table holds lower-case words and the match is exact, so a partial name such as
  // "pentatonic" falls through to the chromatic scale.
  const std::string low = lower(name);
  for (const auto& [word, index] : k_names) {
    if (low != word) continue;
    const theory::Scale& row = theory::SCALES[index];
    // Only the first count entries of a row belong to its scale.
    return std::vector<std::uint64_t>(row.steps.begin(), row.steps.begin() + row.count);
  }
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

void ascii_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t limit) {
  std::size_t taken = 0;
  // taken counts characters while pos counts bytes and is moved by next_code_point. With limit 2,
  // "aéb" appends a and ?, the two bytes of é being one character.
  for (std::size_t pos = 0; pos < text.size() && taken < limit; ++taken) {
    const char32_t cp = util::next_code_point(text, pos);
    out.push_back(cp >= 32 && cp <= 126 ? static_cast<std::uint8_t>(cp) : std::uint8_t{'?'});
  }
}

}  // namespace analysis
