/*
 * Converts between numeral text and spelled chords, with every degree measured on the major scale
 * of the tonic whatever the key's own scale is. Parsing splits off a bass, reads accidentals and
 * numeral, and passes the rest to the suffix parser, after turning a lower-case numeral into an
 * explicit minor suffix. Writing goes the other way and strips that minor mark again, because the
 * numeral's case carries it. The note names of a voicing prefer the chord's own spelling over the
 * key's.
 */
#include "engine/theory/roman.h"

#include <array>
#include <charconv>
#include <optional>

#include "engine/util/unicode.h"

namespace theory {

namespace {

struct Numeral {
  int degree = 1;  // 1..7
  int acc = 0;
  bool lower = false;
  // Views the text that was passed in, so it must not outlive that text.
  std::string_view rest;
};

std::optional<Numeral> read_numeral(std::string_view text) {
  Numeral out;
  for (;;) {
    if (text.starts_with("b") || text.starts_with("#")) {
      out.acc += text[0] == '#' ? 1 : -1;
      text.remove_prefix(1);
    } else if (text.starts_with("\u266D") || text.starts_with("\u266F")) {
      out.acc += text.starts_with("\u266F") ? 1 : -1;
      // Either sign takes three bytes in UTF-8.
      text.remove_prefix(3);
    } else {
      break;
    }
  }
  // Longer numerals stand before their own prefixes; with "V" first, "VII" would read as V
  // followed by "II".
  static constexpr std::array<std::pair<std::string_view, int>, 7> k_numerals = {
      {{"VII", 7}, {"III", 3}, {"VI", 6}, {"IV", 4}, {"II", 2}, {"V", 5}, {"I", 1}}};
  for (const auto& [upper, degree] : k_numerals) {
    if (text.size() < upper.size()) continue;
    bool all_lower = true;
    bool all_upper = true;
    bool same = true;
    for (std::size_t i = 0; i < upper.size(); ++i) {
      const char c = text[i];
      // A numeral matches only in one case throughout. "Vi" is therefore not VI: it falls through
      // to V and leaves "i" as the rest.
      all_lower = all_lower && c == upper[i] - 'A' + 'a';
      all_upper = all_upper && c == upper[i];
      same = all_lower || all_upper;
    }
    if (!same) continue;
    out.degree = degree;
    out.lower = all_lower;
    out.rest = text.substr(upper.size());
    return out;
  }
  return std::nullopt;
}

// The spelled root of degree `degree` with accidentals `acc` above the key's tonic.
Pitch degree_root(const Key& key, int degree, int acc) {
  // Letter and pitch class are worked out apart, then the accidental bridges them. For bIII in A
  // minor the letter is wrap(5 + 2, 7) = 0 and the pitch class wrap(9 + 4 - 1, 12) = 0, so C
  // natural.
  const int letter = wrap(key.tonic.letter + degree - 1, 7);
  const int pc = wrap(key.tonic.pc() + k_natural[static_cast<std::size_t>(degree - 1)] + acc, 12);
  int a = wrap(pc - k_natural[static_cast<std::size_t>(letter)], 12);
  if (a >= 7) a -= 12;
  return Pitch{static_cast<std::uint8_t>(letter), static_cast<std::int8_t>(a)};
}

// A scale degree written "b7", "#4" or "+3": accidentals, then 1..7.
std::optional<Pitch> bass_degree(std::string_view text, const Key& key) {
  int acc = 0;
  while (!text.empty() && text[0] == 'b') --acc, text.remove_prefix(1);
  while (!text.empty() && text[0] == '#') ++acc, text.remove_prefix(1);
  if (text.starts_with("+")) text.remove_prefix(1);
  int degree = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), degree);
  // The digits must use up the whole text, so "7x" is refused as well as 0 or 8.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || degree < 1 || degree > 7) {
    return std::nullopt;
  }
  return degree_root(key, degree, acc);
}

// The accidental and numeral of `p`'s degree above the tonic, upper case.
std::string degree_text(Pitch p, const Key& key, bool lower) {
  static constexpr std::array<std::string_view, 7> k_upper = {"I", "II", "III", "IV", "V", "VI", "VII"};
  static constexpr std::array<std::string_view, 7> k_lower = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
  // The inverse of degree_root: Eb in C is two letters up, and wrap(3 - 0 - 4, 12) = 11 folds to
  // -1, giving "bIII".
  const int degree = wrap(p.letter - key.tonic.letter, 7);
  int acc = wrap(p.pc() - key.tonic.pc() - k_natural[static_cast<std::size_t>(degree)], 12);
  if (acc >= 7) acc -= 12;
  std::string out(static_cast<std::size_t>(std::abs(acc)), acc > 0 ? '#' : 'b');
  out += (lower ? k_lower : k_upper)[static_cast<std::size_t>(degree)];
  return out;
}

}  // namespace

util::Result<ChordSym> parse_roman(std::string_view input, const Key& key) {
  const std::string_view text = util::unicode_trim(input);
  std::string_view head = text;
  std::optional<std::string_view> bass_text;
  for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1)) {
    // A slash before 9 belongs to the suffix, as in "6/9". The search goes on, so "I6/9/V" still
    // splits at its second slash.
    if (at + 1 < text.size() && text[at + 1] == '9') continue;
    head = text.substr(0, at);
    bass_text = text.substr(at + 1);
    break;
  }
  const auto numeral = read_numeral(head);
  if (!numeral) return util::fail("'" + std::string(text) + "' is not a Roman numeral chord");
  ChordSym chord;
  chord.root = degree_root(key, numeral->degree, numeral->acc);
  std::string suffix(numeral->rest);
  if (numeral->lower) {
    static constexpr std::array<std::string_view, 9> k_own = {"dim", "\u00B0", "\u00F8", "+",  "m",
                                                              "5",   "o",      "aug",    "sus"};
    // Must be tested before the list below, whose "m" would also match "maj7" and leave the minor
    // third out.
    if (suffix.starts_with("maj")) {
      suffix = "mMaj" + suffix.substr(3);
    } else if (std::none_of(k_own.begin(), k_own.end(),
                            [&](std::string_view p) { return suffix.starts_with(p); })) {
      // A plain suffix gets its minor third here: "ii7" is parsed as "m7".
      suffix = "m" + suffix;
    }
  }
  auto tones = parse_suffix(suffix);
  if (!tones) return util::fail(tones.error() + " in '" + std::string(text) + "'");
  chord.tones = std::move(*tones);
  chord.suffix = suffix;
  if (bass_text) {
    const std::string_view b = util::unicode_trim(*bass_text);
    const auto as_numeral = read_numeral(b);
    // The bass is tried as a bare numeral, then as a degree such as "b7", then as a note name.
    // "V7" after the slash fits none of them and fails.
    if (!b.empty() && as_numeral && as_numeral->rest.empty()) {
      chord.bass = degree_root(key, as_numeral->degree, as_numeral->acc);
    } else if (const auto degree = bass_degree(b, key)) {
      chord.bass = *degree;
    } else if (const auto pitch = Pitch::parse_prefix(b); pitch && pitch->bytes == b.size()) {
      chord.bass = pitch->pitch;
    } else {
      return util::fail("can't read the bass '/" + std::string(b) + "' in '" + std::string(text) + "'");
    }
  }
  return chord;
}

std::string roman_of(const ChordSym& chord, const Key& key) {
  // The tones decide the numeral's case, not the suffix text.
  const bool minor = chord.has({3, -1});
  std::string suffix = chord.suffix;
  if (minor) {
    // The longer prefixes go first: the bare "m" case would turn "m7b5" into "7b5" and "min7" into
    // "in7".
    if (suffix.starts_with("m7b5")) {
      suffix = "\u00F87" + suffix.substr(4);
    } else if (suffix.starts_with("min")) {
      suffix = suffix.substr(3);
    } else if (suffix.starts_with("m") && !suffix.starts_with("maj")) {
      suffix = suffix.substr(1);
    } else if (suffix.starts_with("-")) {
      suffix = suffix.substr(1);
    }
  }
  std::string out = degree_text(chord.root, key, minor) + suffix;
  if (chord.bass) out += "/" + degree_text(*chord.bass, key, false);
  return out;
}

std::string target_label(Pitch target, const Key& key) {
  std::string label = degree_text(target, key, false);
  const Scale& row = key.row();
  // Two steps make a third only in a seven-note scale; for others the label stays upper case.
  if (row.count == 7) {
    // The key's note two scale steps above the target: a minor third makes the target minor.
    const int at = wrap(target.pc() - key.tonic.pc(), 12);
    for (std::size_t i = 0; i < 7; ++i) {
      if (row.steps[i] != at) continue;
      // In C major the target D is at 2 and the note two steps on is 5, so 5 - 2 = 3 gives "ii". A
      // target outside the scale matches no step and stays upper case.
      if (wrap(row.steps[(i + 2) % 7] - at, 12) == 3) {
        for (char& c : label) c = static_cast<char>(c == 'I' ? 'i' : c == 'V' ? 'v' : c);
      }
    }
  }
  return label;
}

std::vector<std::string> voiced_names(const std::vector<std::uint8_t>& notes, const ChordSym& chord,
                                      const Key& key) {
  std::vector<Pitch> known;
  for (const Tone& tone : chord.tones) known.push_back(chord.spell(tone));
  if (chord.bass) known.push_back(*chord.bass);
  bool flats = key.tonic.acc < 0;
  if (key.tonic.acc == 0) {
    // A natural tonic needs a closer look: scales with a minor third are judged by the note three
    // semitones up. D minor gives 5, so flats; A minor gives 0, so sharps.
    const int reference = wrap(key.tonic.pc() + (key.row().has(3) ? 3 : 0), 12);
    flats = reference == 1 || reference == 3 || reference == 5 || reference == 6 || reference == 8 ||
            reference == 10;
  }
  const auto& table = flats ? FLAT_NAMES : SHARP_NAMES;
  std::vector<std::string> out;
  for (const std::uint8_t note : notes) {
    Pitch as = table[note % 12];
    // The first match wins, so chord tones outrank the bass, and the table spells only notes
    // outside the chord.
    for (const Pitch& p : known) {
      if (p.pc() == note % 12) {
        as = p;
        break;
      }
    }
    out.push_back(spelled_midi(note, as));
  }
  return out;
}

}  // namespace theory
