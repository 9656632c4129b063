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

std::string_view strip(std::string_view text) { return util::unicode_trim(text); }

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

std::optional<unsigned> key_index(std::string_view text) { return theory::key_pitch_class(text); }

std::optional<float> parse_note(std::string_view text) {
  const std::string_view s = strip(text);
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
  const std::string low = lower(name);
  for (const auto& [word, index] : k_names) {
    if (low != word) continue;
    const theory::Scale& row = theory::SCALES[index];
    return std::vector<std::uint64_t>(row.steps.begin(), row.steps.begin() + row.count);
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
