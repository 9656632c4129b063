#include "engine/analysis/music_names.h"

#include <wctype.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace analysis {

namespace {

std::string upper(std::string_view text) { return util::unicode_upper(text); }

std::string lower(std::string_view text) { return util::unicode_lower(text); }

// A decimal floating-point number with optional sign, fraction and exponent, or the words for
// infinity and not-a-number; the whole text must be used.
std::optional<float> plain_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    value = std::strtof(std::string(body).c_str(), nullptr);
  else if (ec != std::errc())
    return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<unsigned> key_index(std::string_view text) {
  const std::string name = upper(util::trim_white_space(text));
  if (name.size() == 1) {
    switch (name[0]) {
      case 'C':
        return 0;
      case 'D':
        return 2;
      case 'E':
        return 4;
      case 'F':
        return 5;
      case 'G':
        return 7;
      case 'A':
        return 9;
      case 'B':
        return 11;
      default:
        return std::nullopt;
    }
  }
  if (name.size() == 2) {
    static constexpr std::array<std::pair<std::string_view, unsigned>, 10> k_pairs = {{{"C#", 1},
                                                                                       {"DB", 1},
                                                                                       {"D#", 3},
                                                                                       {"EB", 3},
                                                                                       {"F#", 6},
                                                                                       {"GB", 6},
                                                                                       {"G#", 8},
                                                                                       {"AB", 8},
                                                                                       {"A#", 10},
                                                                                       {"BB", 10}}};
    for (const auto& [spelling, pc] : k_pairs) {
      if (name == spelling) return pc;
    }
  }
  return std::nullopt;
}

std::optional<float> parse_note(std::string_view text) {
  const std::string_view s = util::trim_white_space(text);
  if (auto number = plain_number(s)) return number;
  const std::size_t at = s.find_first_of("-0123456789");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const auto pc = key_index(s.substr(0, at));
  if (!pc) return std::nullopt;
  const std::string_view oct = s.substr(at);
  std::int32_t octave = 0;
  const char* first = oct.data();
  const char* last = oct.data() + oct.size();
  if (first == last || (*first == '-' && first + 1 == last)) return std::nullopt;
  const auto [end, ec] = std::from_chars(first, last, octave);
  if (ec != std::errc() || end != last) return std::nullopt;
  // Wrapping 32-bit arithmetic, as the note number is defined in 32-bit integers.
  const auto note = static_cast<std::int32_t>(static_cast<std::uint32_t>(octave + 1LL) * 12u + *pc);
  return static_cast<float>(note);
}

std::vector<std::uint64_t> scale_steps(std::string_view name) {
  struct Row {
    std::string_view name;
    std::vector<std::uint64_t> steps;
  };
  static const std::vector<Row> k_rows = {
      {"major", {0, 2, 4, 5, 7, 9, 11}},
      {"ionian", {0, 2, 4, 5, 7, 9, 11}},
      {"minor", {0, 2, 3, 5, 7, 8, 10}},
      {"aeolian", {0, 2, 3, 5, 7, 8, 10}},
      {"natural minor", {0, 2, 3, 5, 7, 8, 10}},
      {"dorian", {0, 2, 3, 5, 7, 9, 10}},
      {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
      {"lydian", {0, 2, 4, 6, 7, 9, 11}},
      {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
      {"harmonic minor", {0, 2, 3, 5, 7, 8, 11}},
      {"major pentatonic", {0, 2, 4, 7, 9}},
      {"minor pentatonic", {0, 3, 5, 7, 10}},
      {"blues", {0, 3, 5, 6, 7, 10}},
  };
  const std::string low = lower(name);
  for (const Row& row : k_rows) {
    if (low == row.name) return row.steps;
  }
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

void ascii_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t limit) {
  std::size_t taken = 0;
  for (std::size_t pos = 0; pos < text.size() && taken < limit; ++taken) {
    const char32_t cp = util::next_code_point(text, pos);
    out.push_back(cp >= 32 && cp <= 126 ? static_cast<std::uint8_t>(cp) : std::uint8_t{'?'});
  }
}

}  // namespace analysis
