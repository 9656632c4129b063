/*
 * Turns key and note names into numbers and numbers back into names. Note text is first tried as a
 * plain number, then split where the octave begins, and its front part goes through the same
 * reader as a key name. Failure at any stage gives an empty result, not an error text.
 */
#include "engine/theory/key_name.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/theory/pitch.h"
#include "engine/util/unicode.h"

namespace theory {

namespace {

// A decimal floating-point number with optional sign, fraction and exponent, or the words for
// infinity and not-a-number; the whole text must be used.
std::optional<float> plain_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no leading plus; a second sign is
  // then refused.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  // from_chars leaves the value untouched when out of range, so strtof supplies the overflowed or
  // underflowed result.
  if (ec == std::errc::result_out_of_range)
    value = std::strtof(std::string(body).c_str(), nullptr);
  else if (ec != std::errc())
    return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<unsigned> key_pitch_class(std::string_view text) {
  // Upper-casing turns the flat sign into "B"; the pitch reader wants it as "b".
  std::string name = util::unicode_upper(util::unicode_trim(text));
  if (name.size() == 2 && name[1] == 'B') name[1] = 'b';
  // Sizes are bytes: a sharp or flat sign outside ASCII takes three, so only "#" and "b" get
  // through.
  if (name.empty() || name.size() > 2) return std::nullopt;
  const auto read = Pitch::parse_prefix(name);
  if (!read || read->bytes != name.size()) return std::nullopt;
  const auto pc = static_cast<std::size_t>(read->pitch.pc());
  // Only table spellings pass: E# has pitch class 5, where both tables hold F, so it is refused.
  if (read->pitch != SHARP_NAMES[pc] && read->pitch != FLAT_NAMES[pc]) return std::nullopt;
  return static_cast<unsigned>(pc);
}

std::optional<float> note_number(std::string_view text) {
  const std::string_view s = util::unicode_trim(text);
  if (auto number = plain_number(s)) return number;
  const std::size_t at = s.find_first_of("-0123456789");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const auto pc = key_pitch_class(s.substr(0, at));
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
  // "Bb2" gives (2 + 1) * 12 + 10 = 46. The result is not held to MIDI's range: "C20" gives 252.
  return static_cast<float>(note);
}

std::string note_name(int note) {
  const int pc = ((note % 12) + 12) % 12;
  // Taking pc off first makes the division exact, so truncation toward zero does no harm: for -1,
  // (-1 - 11) / 12 - 1 = -2.
  return std::string(k_sharp_names[static_cast<std::size_t>(pc)]) +
         std::to_string((static_cast<long long>(note) - pc) / 12 - 1);
}

}  // namespace theory
