/*
 * Reads chord symbols into lists of degree and alteration, and writes such lists back as suffixes.
 * ChordSym::parse splits off the root and the bass; parse_suffix then rewrites the many spellings
 * into a small ASCII vocabulary and reads a quality, a number and a run of tokens into a
 * SuffixState. The tones are assembled at the end, since a later token can change what an earlier
 * one set. Lists are kept sorted and without repeats, which equality and the tone counts rely on.
 * The remaining methods derive pitch classes, note names and the audio form from the tones.
 */
#include "engine/theory/chord.h"

#include <algorithm>

#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace theory {

namespace {

bool starts_with_letter(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G');
}

// What the suffix reader has gathered before it assembles the tones.
struct SuffixState {
  // The defaults describe a plain major triad; the tokens switch parts off or alter them.
  bool third = true;
  bool minor = false;
  bool fifth = true;
  int fifth_alt = 0;
  bool sixth = false;
  bool seventh = false;
  int seventh_alt = 0;
  int sus = 0;  // 0, 2 or 4
  // 0 without an extension, otherwise 9, 11 or 13, the highest one named.
  int ext = 0;
  Tones alterations;
  Tones added;
};

// The first seventh wins: in "maj7alt" the major seventh is already on, so the minor one that
// "alt" asks for is ignored. The "maj7" and "maj9" tokens bypass this and do override.
void turn_seventh_on(SuffixState& s, int type) {
  if (!s.seventh) s.seventh_alt = type;
  s.seventh = true;
}

// One of the tokens after the digits; false when none starts `rest`.
bool read_token(SuffixState& s, std::string_view& rest, int type) {
  struct Rule {
    std::string_view token;
    int kind;
  };
  // Kinds: 1 sus2, 2 sus4, 3 alt, 4 add #11, 5 add 9, 6 add 11, 7 add 13 or 6, 8 add b9, 9 no third,
  // 10 no fifth, 11 major seventh, 12 major ninth, 13 flat fifth, 14 sharp fifth, 15 b9, 16 #9,
  // 17 #11, 18 b13, 19 plain 7.
  static constexpr std::array<Rule, 34> k_rules = {{
      {"sus2", 1},  {"sus4", 2},   {"sus", 2},   {"alt", 3},   {"add#11", 4}, {"add9", 5}, {"add2", 5},
      {"add11", 6}, {"add4", 6},   {"add13", 7}, {"add6", 7},  {"addb9", 8},  {"no3", 9},  {"omit3", 9},
      {"no5", 10},  {"omit5", 10}, {"maj7", 11}, {"maj9", 12}, {"b5", 13},    {"-5", 13},  {"#5", 14},
      {"+5", 14},   {"b9", 15},    {"-9", 15},   {"#9", 16},   {"+9", 16},    {"#11", 17}, {"+11", 17},
      {"b13", 18},  {"-13", 18},   {"9", 20},    {"11", 21},   {"13", 7},     {"7", 19},
  }};
  // The first match wins, so "sus2" and "sus4" must stand before "sus"; otherwise "sus4" would
  // leave a "4" that no rule reads.
  for (const Rule& rule : k_rules) {
    if (!rest.starts_with(rule.token)) continue;
    rest.remove_prefix(rule.token.size());
    switch (rule.kind) {
      case 1:
        s.sus = 2;
        break;
      case 2:
        s.sus = 4;
        break;
      // "7alt" gives 1, 3, b7, b9, #9 and b13: the third stays, and the fifth goes unless a later
      // token brings it back.
      case 3:
        s.alterations.push_back({9, -1});
        s.alterations.push_back({9, 1});
        s.alterations.push_back({13, -1});
        turn_seventh_on(s, -1);
        s.fifth = false;
        break;
      case 4:
        s.added.push_back({11, 1});
        break;
      case 5:
        s.added.push_back({9, 0});
        break;
      case 6:
        s.added.push_back({11, 0});
        break;
      case 7:
        // Depends on what has been read so far: "7add13" adds (13, 0), while "add13" on a triad
        // adds (6, 0).
        s.added.push_back(s.seventh ? Tone{13, 0} : Tone{6, 0});
        break;
      case 8:
        s.added.push_back({9, -1});
        break;
      case 9:
        s.third = false;
        break;
      case 10:
        s.fifth = false;
        break;
      case 11:
        s.seventh = true, s.seventh_alt = 0;
        break;
      case 12:
        s.seventh = true, s.seventh_alt = 0;
        s.ext = std::max(s.ext, 9);
        break;
      case 13:
        s.fifth = true, s.fifth_alt = -1;
        break;
      case 14:
        s.fifth = true, s.fifth_alt = 1;
        break;
      case 15:
        s.alterations.push_back({9, -1});
        break;
      case 16:
        s.alterations.push_back({9, 1});
        break;
      case 17:
        s.alterations.push_back({11, 1});
        break;
      case 18:
        s.alterations.push_back({13, -1});
        break;
      case 19:
        turn_seventh_on(s, type);
        break;
      // A bare 9 or 11 in this position adds just that tone, with no seventh, unlike a number read
      // right after the quality: "sus9" is 1, 4, 5, 9.
      case 20:
        s.added.push_back({9, 0});
        break;
      case 21:
        s.added.push_back({11, 0});
        break;
    }
    return true;
  }
  return false;
}

Tones assemble(const SuffixState& s) {
  Tones tones = {{1, 0}};
  // A suspension takes the place of the third, even if the quality was minor.
  if (s.sus == 2) {
    tones.push_back({2, 0});
  } else if (s.sus == 4) {
    tones.push_back({4, 0});
  } else if (s.third) {
    tones.push_back({3, static_cast<std::int8_t>(s.minor ? -1 : 0)});
  }
  if (s.fifth) tones.push_back({5, static_cast<std::int8_t>(s.fifth_alt)});
  if (s.sixth) tones.push_back({6, 0});
  if (s.seventh) tones.push_back({7, static_cast<std::int8_t>(s.seventh_alt)});
  if (s.ext >= 9) tones.push_back({9, 0});
  // The eleventh is left out where sus4 already supplies the fourth, and a 13 includes it just
  // over a minor third: "13" is 1 3 5 b7 9 13, "m13" also has the 11.
  if (s.ext >= 11 && s.sus != 4 && (s.ext == 11 || s.minor)) tones.push_back({11, 0});
  if (s.ext == 13) tones.push_back({13, 0});
  // An altered degree replaces its natural form, so "13b9" loses the 9 and gains the b9. Tones
  // already altered stay, which lets b9 and #9 stand together.
  for (const Tone& alteration : s.alterations) {
    std::erase_if(tones, [&](const Tone& t) { return t.degree == alteration.degree && t.alt == 0; });
    tones.push_back(alteration);
  }
  // Added tones go in after the replacement and push nothing out: "7b9add9" keeps both ninths.
  tones.insert(tones.end(), s.added.begin(), s.added.end());
  normalise(tones);
  return tones;
}

bool has_tone(const Tones& tones, Tone tone) {
  return std::find(tones.begin(), tones.end(), tone) != tones.end();
}

}  // namespace

bool has_degree(const Tones& tones, int degree) {
  return std::any_of(tones.begin(), tones.end(), [&](const Tone& t) { return t.degree == degree; });
}

int Tone::semis() const {
  // Degrees above 7 reuse the natural interval of the degree seven below, an octave up: (9, -1) is
  // 12 + 2 - 1 = 13.
  return (degree > 7 ? 12 : 0) + k_natural[static_cast<std::size_t>((degree - 1) % 7)] + alt;
}

void normalise(Tones& tones) {
  std::stable_sort(tones.begin(), tones.end(),
                   [](const Tone& a, const Tone& b) { return a.order() < b.order(); });
  // std::unique drops adjacent repeats alone, so the sort has to come first.
  tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
}

// Rewrites the text step by step before reading it; the order of the rewrites matters, since later
// ones work on the result of earlier ones.
util::Result<Tones> parse_suffix(std::string_view suffix) {
  std::string s;
  for (char c : suffix) {
    // Grouping characters carry no meaning here: "7(b9, #11)" becomes "7b9#11".
    if (c != ' ' && c != '(' && c != ')' && c != ',') s += c;
  }
  // Applied from top to bottom. The half-diminished sign followed by 7 must precede the bare sign,
  // or it would become "m7b57"; "min" must be gone before the "mi" pass, which would turn it into
  // "mn".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> k_before_mi = {{
      {"\u266D", "b"},
      {"\u266F", "#"},
      {"\u0394", "maj"},
      {"^", "maj"},
      {"\u00F87", "m7b5"},
      {"\u00F8", "m7b5"},
      {"\u00B0", "dim"},
      {"\u2212", "-"},
      {"aug", "+"},
      {"min", "m"},
  }};
  for (const auto& [from, to] : k_before_mi) util::replace_all(s, from, to);
  // "mi" means minor except inside "omit".
  for (std::size_t at = s.find("mi"); at != std::string::npos; at = s.find("mi", at + 1)) {
    if (at > 0 && s[at - 1] == 'o' && s.compare(at + 2, 1, "t") == 0) continue;
    s.replace(at, 2, "m");
  }
  // Runs after the "mi" pass so that "miM7", by then "mM7", becomes "mmaj7". "mMaj" precedes "mM",
  // which would otherwise leave "mmajaj".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> k_after_mi = {{
      {"mMaj", "mmaj"},
      {"mM", "mmaj"},
      {"6/9", "69"},
      {"dom", ""},
  }};
  for (const auto& [from, to] : k_after_mi) util::replace_all(s, from, to);
  if (s.starts_with("M")) s = "maj" + s.substr(1);
  if (s == "maj") s.clear();
  // A leading minus means minor, while a later one belongs to a token such as "-5": "-7-5" is read
  // as m7 with a flat fifth.
  if (s.starts_with("-")) s = "m" + s.substr(1);
  if (s.starts_with("o")) s = "dim" + s.substr(1);

  // A bare 5 is a power chord and has to leave here, because the number branch for 5 further down
  // keeps the third, as "+5" needs.
  if (s == "5" || s == "5no3") return Tones{{1, 0}, {5, 0}};
  if (s.starts_with("5add")) {
    const std::string x = s.substr(4);
    if (x == "2" || x == "9") return Tones{{1, 0}, {5, 0}, {9, 0}};
    if (x == "4" || x == "11") return Tones{{1, 0}, {5, 0}, {11, 0}};
    return util::fail("can't read 'add" + x + "'");
  }

  SuffixState state;
  // A view into s, which must not change from here on.
  std::string_view rest = s;
  bool maj_read = false;
  bool dim_read = false;
  auto read_maj_after = [&] {
    if (rest.size() >= 3 && rest.starts_with("maj")) {
      rest.remove_prefix(3);
      maj_read = true;
    }
  };
  // "mmaj" and "maj" are tested before the single "m", which would read "maj7" as minor and leave
  // "aj7".
  if (rest.starts_with("mmaj")) {
    rest.remove_prefix(4);
    state.minor = true;
    maj_read = true;
  } else if (rest.starts_with("maj")) {
    rest.remove_prefix(3);
    maj_read = true;
  } else if (rest.starts_with("dim")) {
    rest.remove_prefix(3);
    state.minor = true;
    state.fifth_alt = -1;
    dim_read = true;
    read_maj_after();
  } else if (rest.starts_with("+") || rest.starts_with("m")) {
    if (rest[0] == '+') {
      state.fifth_alt = 1;
    } else {
      state.minor = true;
    }
    rest.remove_prefix(1);
    read_maj_after();
  }
  // The alteration a plain 7 gets: major after "maj", diminished after "dim", minor otherwise.
  // "dimmaj7" takes the major one because maj is checked first.
  const int type = maj_read ? 0 : dim_read ? -2 : -1;

  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  const std::string_view number = rest.substr(0, digits);
  rest.remove_prefix(digits);
  if (number.empty()) {
    // "mmaj" without a number still names the major seventh, so it gives 1, b3, 5, 7.
    if (maj_read && state.minor) turn_seventh_on(state, type);
  } else if (number == "2") {
    state.sus = 2;
  } else if (number == "4") {
    state.sus = 4;
  } else if (number == "5") {
  } else if (number == "6") {
    state.sixth = true;
  } else if (number == "7" || number == "9" || number == "11" || number == "13") {
    turn_seventh_on(state, type);
    // The extension implies a seventh; assemble fills in the degrees beneath it.
    if (number != "7") state.ext = number == "9" ? 9 : number == "11" ? 11 : 13;
  } else if (number == "69") {
    state.sixth = true;
    // Goes in as an added tone, since an extension of 9 would also bring in a seventh.
    state.added.push_back({9, 0});
  } else {
    return util::fail("can't read '" + std::string(number) + "'");
  }
  // A token that matches shortens rest, so the loop ends; on failure the message quotes the text
  // from the first unread character.
  while (!rest.empty()) {
    if (!read_token(state, rest, type)) return util::fail("can't read '" + std::string(rest) + "'");
  }
  return assemble(state);
}

// Expects a normalised list, because the power chord test counts tones. It settles the extension
// first, then the quality with its seventh, and appends the suspension, alterations and added
// tones in that order.
std::string canonical_suffix(const Tones& tones) {
  auto has = [&](int degree, int alt) {
    return has_tone(tones, {static_cast<std::uint8_t>(degree), static_cast<std::int8_t>(alt)});
  };
  if (tones.size() == 2 && has(5, 0)) return "5";
  const bool min3 = has(3, -1);
  const bool maj3 = has(3, 0);
  const bool sus2 = has_degree(tones, 2) && !has_degree(tones, 3);
  const bool sus4 = has_degree(tones, 4) && !has_degree(tones, 3);
  const bool b5 = has(5, -1);
  const bool s5 = has(5, 1);
  const bool d7 = has(7, -2);
  const bool m7 = has(7, -1);
  const bool M7 = has(7, 0);
  const bool has7 = d7 || m7 || M7;
  const bool six = has(6, 0);
  const bool nine = has(9, 0);
  const bool eleven = has(11, 0);
  const bool thirteen = has(13, 0);

  std::vector<std::string> alterations;
  if (has(9, -1)) alterations.push_back("b9");
  if (has(9, 1)) alterations.push_back("#9");
  if (has(11, 1)) alterations.push_back("#11");
  if (has(13, -1)) alterations.push_back("b13");
  std::vector<std::string> added;

  int ext = 7;
  bool add11 = false;
  // Eleven is named as the extension just where there is no plain major third; over one it is
  // spelled out, so 1 3 5 b7 9 11 becomes "9add11".
  if (thirteen && has7) {
    ext = 13;
  } else if (eleven && has7 && (!maj3 || min3)) {
    ext = 11;
  } else {
    ext = nine && has7 ? 9 : 7;
    add11 = eleven && maj3 && has7;
  }

  std::string out;
  bool general = false;
  bool dim7 = false;
  if (min3 && b5 && d7) {
    out = "\u00B07";
    dim7 = true;
  } else if (min3 && b5 && m7) {
    out = "m" + std::to_string(eleven ? 11 : nine ? 9 : 7) + "b5";
  } else if (min3 && b5 && !has7) {
    out = "\u00B0";
  } else if (s5 && maj3 && !has7) {
    out = "+";
  } else {
    general = true;
    if (min3) out = "m";
    if (M7) {
      out += (min3 ? "Maj" : "maj") + std::to_string(ext);
    } else if (m7) {
      // These three alterations over a major third and minor seventh are the ones the reader
      // produces for "alt", so the short name replaces the list.
      if (maj3 && has(9, -1) && has(9, 1) && has(13, -1)) return "7alt";
      out += std::to_string(ext);
    } else if (six) {
      out += nine ? "6/9" : "6";
    }
  }
  if (general) {
    // Each goes in front of the alterations: a flat fifth ends up before a sharp one.
    if (s5 && has7) alterations.insert(alterations.begin(), "#5");
    if (b5 && !min3) alterations.insert(alterations.begin(), "b5");
    if (nine && !six && !has7) added.push_back("add9");
    if (eleven && !has7) added.push_back("add11");
    if (add11) added.push_back("add11");
  }
  if (sus2) {
    out += "sus2";
  } else if (sus4) {
    out += "sus4";
  }
  // The diminished seventh symbol has no extension number, so a ninth or eleventh is written as an
  // added tone.
  if (dim7) {
    if (nine) added.push_back("add9");
    if (eleven) added.push_back("add11");
  }
  for (const std::string& text : alterations) out += text;
  for (const std::string& text : added) out += text;
  // The tones 1 and b3 give "mno5"; chords with a seventh get no such mark.
  if (!has_degree(tones, 5) && !out.empty() && !has7 && (min3 || maj3)) out += "no5";
  return out;
}

util::Result<ChordSym> ChordSym::parse(std::string_view input) {
  const std::string_view text = util::unicode_trim(input);
  if (text.empty()) return util::fail("empty chord symbol");
  const auto root = Pitch::parse_prefix(text);
  if (!root) return util::fail("'" + std::string(text) + "' does not start with a note name (A-G)");
  std::string rest(text.substr(root->bytes));
  // Done before the slash search, so "C6/9/G" splits into suffix "69" and bass G.
  util::replace_all(rest, "6/9", "69");
  ChordSym chord;
  chord.root = root->pitch;
  std::string_view suffix = rest;
  const std::size_t slash = rest.rfind('/');
  if (slash != std::string::npos) {
    const std::string_view after = util::unicode_trim(std::string_view(rest).substr(slash + 1));
    // A slash followed by anything but a note letter stays in the suffix for parse_suffix to
    // judge.
    if (starts_with_letter(after)) {
      const auto bass = Pitch::parse_prefix(after);
      if (!bass || bass->bytes != after.size()) {
        return util::fail("can't read the bass note '" + std::string(after) + "'");
      }
      chord.bass = bass->pitch;
      suffix = std::string_view(rest).substr(0, slash);
    }
  }
  auto tones = parse_suffix(suffix);
  if (!tones) return util::fail(tones.error() + " in '" + std::string(text) + "'");
  chord.tones = std::move(*tones);
  // Kept as the user wrote it, not in canonical form. Equality compares this text too, so "CM7"
  // and "Cmaj7" differ although their tones agree.
  chord.suffix = std::string(util::unicode_trim(suffix));
  return chord;
}

std::string ChordSym::name() const { return root.name() + suffix + (bass ? "/" + bass->name() : ""); }

ChordSym ChordSym::with_tones(Tones list) const {
  normalise(list);
  ChordSym out;
  // Must come before the move below, which empties the list it reads.
  out.suffix = canonical_suffix(list);
  out.tones = std::move(list);
  out.root = root;
  out.bass = bass;
  return out;
}

// Steps and semitones are passed separately so that the letter follows the degree: (7, -1) above C
// is six steps and ten semitones, Bb rather than A#.
Pitch ChordSym::spell(Tone tone) const { return root.up(tone.degree - 1, tone.semis()); }

bool ChordSym::has(Tone tone) const { return has_tone(tones, tone); }

bool ChordSym::is_power() const { return tones.size() == 2 && has({5, 0}); }

std::vector<std::uint8_t> ChordSym::pcs() const {
  std::vector<std::uint8_t> out;
  auto add = [&](int pc) {
    if (std::find(out.begin(), out.end(), pc) == out.end()) out.push_back(static_cast<std::uint8_t>(pc));
  };
  // The bass goes first even when it is a chord tone: C/E gives 4, 0, 7.
  if (bass) add(bass->pc());
  for (const Tone& tone : tones) add(spell(tone).pc());
  return out;
}

std::vector<std::string> ChordSym::note_names() const {
  std::vector<std::string> out;
  bool bass_spelled = false;
  for (const Tone& tone : tones) {
    const Pitch p = spell(tone);
    // Compares spelled pitches, not pitch classes. A bass that matches no tone is put in front:
    // C/D gives D, C, E, G.
    bass_spelled = bass_spelled || (bass && *bass == p);
    out.push_back(p.name());
  }
  if (bass && !bass_spelled) out.insert(out.begin(), bass->name());
  return out;
}

RtChord ChordSym::rt() const {
  RtChord out;
  out.root = static_cast<std::uint8_t>(root.pc());
  out.bass = bass ? static_cast<std::uint8_t>(bass->pc()) : out.root;
  out.slash = bass && out.bass != out.root ? 1 : 0;
  // The arrays hold eight tones; as the list is sorted, the highest ones are dropped from a longer
  // chord.
  const std::size_t n = std::min<std::size_t>(tones.size(), 8);
  out.n = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.semis[i] = static_cast<std::uint8_t>(std::clamp(tones[i].semis(), 0, 30));
    out.degree[i] = tones[i].degree;
    out.alt[i] = tones[i].alt;
  }
  return out;
}

}  // namespace theory
