/*
 * Holds the scale and spelling tables and the arithmetic that keeps a pitch's letter apart from
 * its sound. Text is read from the front: a pitch prefix reports how many bytes it used, and key
 * parsing hands what follows to the scale lookup. Transposing picks the letter first and then
 * works out the accidental that reaches the wanted pitch class. The tables are constant, so the
 * functions share no changing state.
 */
#include "engine/theory/pitch.h"

#include <cmath>

#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace theory {

// Row order is a contract: the scale lookup below and Key::scale refer to rows by position. Rows
// with fewer than seven steps are padded with zeros, so loops must stop at count.
const std::array<Scale, 12> SCALES = {{
    {"major", "Major", {0, 2, 4, 5, 7, 9, 11}, 7},
    {"minor", "Minor", {0, 2, 3, 5, 7, 8, 10}, 7},
    {"harmonic minor", "Harmonic minor", {0, 2, 3, 5, 7, 8, 11}, 7},
    {"melodic minor", "Melodic minor", {0, 2, 3, 5, 7, 9, 11}, 7},
    {"dorian", "Dorian", {0, 2, 3, 5, 7, 9, 10}, 7},
    {"phrygian", "Phrygian", {0, 1, 3, 5, 7, 8, 10}, 7},
    {"lydian", "Lydian", {0, 2, 4, 6, 7, 9, 11}, 7},
    {"mixolydian", "Mixolydian", {0, 2, 4, 5, 7, 9, 10}, 7},
    {"major pentatonic", "Major pentatonic", {0, 2, 4, 7, 9}, 5},
    {"minor pentatonic", "Minor pentatonic", {0, 3, 5, 7, 10}, 5},
    {"blues", "Blues", {0, 3, 5, 6, 7, 10}, 6},
    {"locrian", "Locrian", {0, 1, 3, 5, 6, 8, 10}, 7},
}};

// Indexed by pitch class, each entry being letter and accidental: slot 10 is {6, -1}, Bb, here and
// {5, 1}, A#, in the sharp table.
const std::array<Pitch, 12> FLAT_NAMES = {
    {{0, 0}, {1, -1}, {1, 0}, {2, -1}, {2, 0}, {3, 0}, {4, -1}, {4, 0}, {5, -1}, {5, 0}, {6, -1}, {6, 0}}};

const std::array<Pitch, 12> SHARP_NAMES = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}}};

bool Scale::has(int interval) const {
  for (std::uint8_t i = 0; i < count; ++i) {
    if (steps[i] == interval) return true;
  }
  return false;
}

// Bit 0 is C whatever the tonic. Major on tonic 7 sets bits 7, 9, 11, 0, 2, 4 and 6.
std::uint16_t scale_mask(std::size_t scale, int tonic) {
  const Scale& row = SCALES[scale];
  std::uint16_t mask = 0;
  for (std::uint8_t i = 0; i < row.count; ++i) mask |= std::uint16_t(1u << wrap(tonic + row.steps[i], 12));
  return mask;
}

std::optional<PitchPrefix> Pitch::parse_prefix(std::string_view text) {
  if (text.empty()) return std::nullopt;
  static constexpr std::string_view k_letters = "CDEFGAB";
  char first = text[0];
  // Only the letter may come in either case; a capital B after it is not taken as a flat.
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  const std::size_t letter = k_letters.find(first);
  if (letter == std::string_view::npos) return std::nullopt;
  int acc = 0;
  std::size_t at = 1;
  static constexpr std::string_view k_sharp = "\u266F";
  static constexpr std::string_view k_flat = "\u266D";
  // Reading stops at two sharps or flats, so "C###" gives C## with 3 bytes used. Callers that need
  // the whole text must compare the byte count with its size.
  while (at < text.size() && acc > -2 && acc < 2) {
    const std::string_view rest = text.substr(at);
    if (rest[0] == '#') {
      ++acc, at += 1;
    } else if (rest[0] == 'b') {
      --acc, at += 1;
    } else if (rest.starts_with(k_sharp)) {
      ++acc, at += k_sharp.size();
    } else if (rest.starts_with(k_flat)) {
      --acc, at += k_flat.size();
    } else {
      break;
    }
  }
  return PitchPrefix{Pitch{static_cast<std::uint8_t>(letter), static_cast<std::int8_t>(acc)}, at};
}

Pitch Pitch::up(int steps, int semis) const {
  const int new_letter = wrap(letter + steps, 7);
  const int target = wrap(pc() + semis, 12);
  int acc_new = wrap(target - k_natural[new_letter], 12);
  // Folds 0..11 into -5..6 so the accidental takes the shorter way. C up 2 letters and 3 semitones
  // lands on E with target 3: wrap(3 - 4, 12) = 11, which becomes -1, Eb.
  if (acc_new >= 7) acc_new -= 12;
  return Pitch{static_cast<std::uint8_t>(new_letter), static_cast<std::int8_t>(acc_new)};
}

std::string Pitch::name() const {
  std::string out(1, "CDEFGAB"[letter]);
  out.append(static_cast<std::size_t>(std::abs(acc)), acc > 0 ? '#' : 'b');
  return out;
}

namespace {

// `text` equal to the lower-case scale word, letter case aside and "_" read as a blank. Every
// scale word is ASCII and no other character lower-cases to one of its letters, so comparing
// byte by byte needs no lower-cased copy.
bool names_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] == '_' ? ' ' : util::ascii_lower(text[i]);
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::size_t> scale_index(std::string_view text) {
  const std::string_view name = util::unicode_trim(text);
  // Words must be lower case with blanks, since names_word folds only the text it is given. Each
  // number is a row of SCALES, and empty text means major.
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 24> k_words = {{
      {"", 0},
      {"major", 0},
      {"maj", 0},
      {"ionian", 0},
      {"minor", 1},
      {"min", 1},
      {"m", 1},
      {"aeolian", 1},
      {"natural minor", 1},
      {"harmonic minor", 2},
      {"harmonic", 2},
      {"melodic minor", 3},
      {"melodic", 3},
      {"dorian", 4},
      {"phrygian", 5},
      {"lydian", 6},
      {"mixolydian", 7},
      {"major pentatonic", 8},
      {"pentatonic", 8},
      {"major pent", 8},
      {"minor pentatonic", 9},
      {"minor pent", 9},
      {"blues", 10},
      {"locrian", 11},
  }};
  for (const auto& [word, index] : k_words) {
    if (names_word(name, word)) return index;
  }
  return std::nullopt;
}

util::Result<Key> Key::parse(std::string_view text) {
  const std::string_view trimmed = util::unicode_trim(text);
  const auto prefix = Pitch::parse_prefix(trimmed);
  if (!prefix) {
    return util::fail("'" + std::string(trimmed) + "' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")");
  }
  const std::string_view rest = util::unicode_trim(trimmed.substr(prefix->bytes));
  std::optional<std::size_t> scale;
  if (rest.empty()) {
    scale = 0;
  } else if (rest == "m" || rest == "-" || rest == "min") {
    // The "-" shorthand is known only here; the word table does not hold it.
    scale = 1;
  } else {
    scale = scale_index(rest);
  }
  if (!scale) {
    std::string list;
    // The list is built from the table, so the message follows any change of its rows.
    for (const Scale& row : SCALES) {
      if (!list.empty()) list += ", ";
      list += row.name;
    }
    return util::fail("unknown scale '" + std::string(rest) + "'. Scales: " + list);
  }
  return Key{*scale, prefix->pitch};
}

std::string Key::name() const { return tonic.name() + " " + std::string(row().name); }

std::string spelled_midi(int note, Pitch as) {
  // Taking off letter and accidental gives the octave of the written letter, not of the sound: 59
  // as Cb is 59 - 0 + 1 = 60, hence "Cb4". With a matching pitch class the difference is a
  // multiple of 12.
  const int below = note - k_natural[as.letter] - as.acc;
  const int octave = static_cast<int>(std::floor(below / 12.0)) - 1;
  return as.name() + std::to_string(octave);
}

}  // namespace theory
