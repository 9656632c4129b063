/*
 * Holds the built-in rhythms and voicing styles, reads chord sets and progressions from two
 * line-based texts, and answers searches over them. The texts are parsed once, on the first call
 * of sets() or progressions(), and the lists then stay unchanged, so the pointers handed out by
 * the find functions remain valid. Parsing checks the numerals but keeps them as text; they become
 * chords when a caller asks, which lets a set be read in another key. Searches compare simplified
 * forms of names, made by slug() and norm(), instead of the raw spelling.
 */
#include "engine/current/library.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "engine/current/library_texts.h"
#include "engine/theory/roman.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/unicode.h"
#include "engine/util/unicode_words.h"
#include "engine/util/utf8.h"

namespace current::library {

const std::array<Rhythm, 20> RHYTHMS = {{
    {"whole",
     "Held",
     "each chord held for its full length: pads, ballads, trap, cinematic",
     {{0, 4, 1}},
     true},
    {"half", "Half notes", "struck on beats 1 and 3", {{0, 1.95f, 1}, {2, 1.95f, 0.9f}}, false},
    {"quarters",
     "Quarters",
     "struck on every beat",
     {{0, 0.9f, 1}, {1, 0.9f, 0.8f}, {2, 0.9f, 0.92f}, {3, 0.9f, 0.8f}},
     false},
    {"eighths",
     "Driving eighths",
     "eighth notes, rock and synth drive",
     {{0, 0.45f, 1},
      {0.5f, 0.45f, 0.78f},
      {1, 0.45f, 0.9f},
      {1.5f, 0.45f, 0.78f},
      {2, 0.45f, 0.95f},
      {2.5f, 0.45f, 0.78f},
      {3, 0.45f, 0.9f},
      {3.5f, 0.45f, 0.78f}},
     false},
    {"pulse",
     "Pulse",
     "tight eighths for supersaws and plucks",
     {{0, 0.32f, 1},
      {0.5f, 0.32f, 0.8f},
      {1, 0.32f, 0.92f},
      {1.5f, 0.32f, 0.8f},
      {2, 0.32f, 0.96f},
      {2.5f, 0.32f, 0.8f},
      {3, 0.32f, 0.92f},
      {3.5f, 0.32f, 0.8f}},
     false},
    {"offbeat",
     "Offbeat",
     "on the 'and' of every beat: classic house piano",
     {{0.5f, 0.3f, 1}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.3f, 1}, {3.5f, 0.3f, 0.9f}},
     false},
    {"stab",
     "Deep stab",
     "syncopated short stabs: deep house, techno",
     {{0, 0.3f, 1}, {0.75f, 0.22f, 0.82f}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.22f, 0.85f}, {3.25f, 0.3f, 0.92f}},
     false},
    {"garage",
     "Two-step",
     "skippy 2-step garage chords",
     {{0, 0.4f, 1}, {0.75f, 0.22f, 0.8f}, {1.75f, 0.22f, 0.85f}, {2.5f, 0.4f, 0.95f}, {3.25f, 0.22f, 0.8f}},
     false},
    {"gospel",
     "Gospel push",
     "long-short-long with a push into beat 3",
     {{0, 1.4f, 1}, {1.5f, 0.45f, 0.8f}, {2, 1.9f, 0.95f}},
     false},
    {"lazy", "Lazy hold", "held, played a touch behind the beat: lo-fi", {{0.06f, 3.8f, 0.9f}}, false},
    {"comp",
     "Jazz comp",
     "Charleston-style comping on 1 and the 'and' of 2",
     {{0, 0.9f, 1}, {1.5f, 0.9f, 0.85f}, {3, 0.6f, 0.75f}},
     false},
    {"afro",
     "Afro 3-3-2",
     "the 3-3-2 bounce of afrobeats",
     {{0, 1.2f, 1}, {1.5f, 1.2f, 0.85f}, {3, 0.9f, 0.9f}},
     false},
    {"piano",
     "Log-drum keys",
     "amapiano piano groove around the log drum",
     {{0, 0.5f, 1}, {0.75f, 0.45f, 0.8f}, {1.5f, 0.7f, 0.9f}, {2.5f, 0.45f, 0.85f}, {3.25f, 0.6f, 0.85f}},
     false},
    {"funk",
     "Funk 16ths",
     "short 16th-note stabs",
     {{0, 0.18f, 1},
      {0.75f, 0.18f, 0.8f},
      {1.5f, 0.18f, 0.9f},
      {2, 0.18f, 0.85f},
      {2.75f, 0.18f, 0.8f},
      {3.5f, 0.18f, 0.9f}},
     false},
    {"twofour",
     "Two and four",
     "chords on the backbeat: country, reggae",
     {{1, 0.45f, 1}, {3, 0.45f, 0.95f}},
     false},
    {"bossa", "Bossa", "bossa nova comping", {{0, 1, 1}, {1.5f, 1, 0.85f}, {3, 0.9f, 0.9f}}, false},
    {"anthem",
     "Anthem eighths",
     "driving eighths accented 3-3-2: pop and rock choruses",
     {{0, 0.45f, 1},
      {0.5f, 0.4f, 0.62f},
      {1, 0.4f, 0.7f},
      {1.5f, 0.45f, 0.95f},
      {2, 0.4f, 0.66f},
      {2.5f, 0.4f, 0.72f},
      {3, 0.45f, 0.93f},
      {3.5f, 0.4f, 0.66f}},
     false},
    {"neo",
     "Neo-soul comp",
     "a long chord, a ghosted sixteenth and a push on every half bar: neo-soul and R&B keys",
     {{0, 0.7f, 1},
      {0.75f, 0.2f, 0.55f},
      {1.5f, 0.4f, 0.8f},
      {2, 0.7f, 0.95f},
      {2.75f, 0.2f, 0.55f},
      {3.5f, 0.4f, 0.8f}},
     false},
    {"push",
     "Offbeat push",
     "short stabs on the offbeats with a sixteenth push into the 'and' of three: deep house",
     {{0.5f, 0.28f, 1},
      {1.5f, 0.28f, 0.85f},
      {2.25f, 0.18f, 0.7f},
      {2.5f, 0.28f, 0.95f},
      {3.5f, 0.28f, 0.85f}},
     false},
    {"church",
     "Church triplets",
     "12/8 ballad: each beat struck with a triplet pickup into the next: gospel and soul ballads",
     {{0, 0.62f, 1},
      {0.667f, 0.3f, 0.55f},
      {1, 0.62f, 0.82f},
      {1.667f, 0.3f, 0.6f},
      {2, 0.62f, 0.95f},
      {2.667f, 0.3f, 0.55f},
      {3, 0.62f, 0.82f},
      {3.667f, 0.3f, 0.6f}},
     false},
}};

using voicing::Style;

// The order matters: producer() falls back to the second row, so inserting or moving rows near the
// top changes what an unknown name gets. Sets keep pointers into this array.
const std::array<Producer, 16> PRODUCERS = {{
    {"stab", "four-note close stabs, rootless over the bass, up where they cut", 4, 67, 57, 86, 1,
     Style::Close, 1},
    {"piano", "two-hand piano: close chord with its root, bass an octave down", 4, 64, 52, 84, 1,
     Style::Close, 0},
    {"organ", "close organ chords in the middle register", 4, 63, 53, 80, 1, Style::Close, 1},
    {"neo", "drop-2 rootless voicings with the tensions on top", 5, 64, 52, 86, 1, Style::Drop2, 1},
    {"gospel", "tight five-note upper structures over the bass", 5, 68, 57, 88, 1, Style::Close, 1},
    {"pop", "open triads and add9s, root in the bass", 4, 62, 50, 84, 1, Style::Open, 0},
    {"rock", "low, full triads like a rhythm guitar", 3, 57, 47, 74, 1, Style::Close, 0},
    {"guitar", "open guitar-like shapes", 4, 60, 48, 80, 1, Style::Open, 0},
    {"trap", "dark close chords in the low-mid register, no bass (the 808 has it)", 4, 60, 50, 76, 0,
     Style::Close, 0},
    {"keys", "drop-2 electric piano voicings", 4, 62, 52, 82, 1, Style::Drop2, 1},
    {"jazz", "drop-2 rootless piano voicings", 4, 62, 52, 82, 1, Style::Drop2, 1},
    {"lush", "wide spread voicings for pads and supersaws", 5, 62, 48, 88, 1, Style::Spread, 0},
    {"anthem", "big spread triads and add9s", 4, 62, 48, 86, 1, Style::Spread, 0},
    {"strings", "orchestral spread with the root low", 4, 60, 45, 84, 1, Style::Spread, 0},
    {"funk", "high, tight stabs", 4, 70, 60, 88, 1, Style::Close, 1},
    {"quartal", "chords stacked in fourths", 4, 64, 52, 88, 1, Style::Quartal, 0},
}};

namespace {

std::string lower(std::string_view text) { return util::unicode_lower(text); }

// Calls `line` with each line's number (from 1) and trimmed text, comments and blanks left out;
// stops at the first error it returns.
template <class F>
util::Status each_line(std::string_view text, F&& line) {
  std::size_t number = 0;
  // The bound includes text.size() so that the rest after the last newline is visited even if it
  // is empty. For "a\nb" the starts are 0 and 2, then 4 ends the loop; a final newline only adds
  // an empty line, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Counted before comments and blanks are dropped, so the numbers in error messages match the
    // lines of the text.
    ++number;
    const std::string_view trimmed = util::unicode_trim(text.substr(start, end - start));
    if (!trimmed.empty() && trimmed[0] != '#') {
      util::Status status = line(number, trimmed);
      if (!status) return status;
    }
    start = end + 1;
  }
  return {};
}

// The haystack must already be lower case, since only the query's words are lowered here. Words
// may appear in any order and match inside longer ones, so "min" finds "minor". A missing or blank
// query accepts everything.
bool contains_all_words(const std::string& haystack, const std::optional<std::string>& query) {
  if (!query) return true;
  for (const std::string& word : util::split_white_space(*query)) {
    if (haystack.find(lower(word)) == std::string::npos) return false;
  }
  return true;
}

// A mood must equal a whole entry, unlike the query words above. Only the wanted mood is lowered,
// so the entries in the texts have to be lower case to be found. A missing or blank mood accepts
// everything.
bool has_mood(const std::vector<std::string>& moods, const std::optional<std::string>& mood) {
  if (!mood) return true;
  const std::string m = lower(util::unicode_trim(*mood));
  return m.empty() || std::find(moods.begin(), moods.end(), m) != moods.end();
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& item : list) out += (out.empty() ? "" : " ") + item;
  return out;
}

// The result is a view into the token and must not outlive it.
std::string_view without_marks(std::string_view token) {
  while (token.starts_with("!")) token.remove_prefix(1);
  return token;
}

// A numeral that cannot be read in this key yields a C chord instead of being dropped, so a chord
// list keeps its length and positions.
theory::ChordSym read_or_c(std::string_view numeral, const theory::Key& key) {
  auto chord = theory::parse_roman(numeral, key);
  if (chord) return std::move(*chord);
  return *theory::ChordSym::parse("C");
}

}  // namespace

// Empty fields are kept, so n separators give n + 1 fields: "a||b" gives "a", "" and "b", and an
// empty line gives one empty field. The parsers rely on this when they check the field count.
std::vector<std::string> split_fields(std::string_view line, char separator) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t at = line.find(separator, start);
    out.emplace_back(util::unicode_trim(line.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// Brings spellings of a genre to one form for comparison. "R&B" becomes "r b", then "rnb", then
// "r&b", and a typed "RnB" joins at the last step; "lofi" and "Lo-Fi" both end as "lo fi". The
// order of the replacements matters, because each works on the result of the one before.
std::string norm(std::string_view text) {
  std::string s = lower(util::unicode_trim(text));
  for (char& c : s) {
    // Replacing single bytes is harmless in UTF-8 text, where these ASCII values never occur
    // inside a longer character.
    if (c == '&' || c == '-' || c == '_') c = ' ';
  }
  s = joined(util::split_white_space(s));
  util::replace_all(s, "r b", "rnb");
  util::replace_all(s, "rnb", "r&b");
  util::replace_all(s, "lofi", "lo fi");
  return s;
}

// Makes a lookup key of lower-case letters and digits, with one hyphen for each run of other
// characters between them: "Two & four!" becomes "two-four".
std::string slug(std::string_view text) {
  const std::string low = lower(text);
  std::string out;
  bool pending = false;
  for (std::size_t pos = 0; pos < low.size();) {
    const std::size_t at = pos;
    const char32_t cp = util::next_code_point(low, pos);
    if (!util::is_letter_or_digit(cp)) {
      // The hyphen is held back until another letter or digit follows, so none appears at the
      // start or the end.
      pending = !out.empty();
      continue;
    }
    if (pending) out += '-', pending = false;
    // Copies the bytes of the whole code point, which may be more than one.
    out.append(low, at, pos - at);
  }
  return out;
}

// A line starting with '@' opens a set, and the chord lines after it belong to that set until the
// next header. The first error ends the parse and no partial list is returned.
util::Result<std::vector<SetDef>> parse_sets(std::string_view text) {
  std::vector<SetDef> out;
  const util::Status status = each_line(text, [&](std::size_t number, std::string_view line) -> util::Status {
    auto fail = [&](const std::string& error) {
      return util::fail("sets.txt line " + std::to_string(number) + ": " + error);
    };
    if (line[0] == '@') {
      const std::vector<std::string> fields = split_fields(line.substr(1), '|');
      // The count is exact, so the closing description cannot contain a '|' itself.
      if (fields.size() != 6) return fail("a set header has 6 fields");
      auto key = theory::Key::parse(fields[3]);
      if (!key) return fail(key.error());
      SetDef set;
      set.name = fields[0];
      set.genre = lower(fields[1]);
      set.moods = util::split_white_space(fields[2]);
      set.key = *key;
      // An unknown voicing name is not an error here; the set gets the fallback row.
      set.voicing = &producer(fields[4]);
      set.about = fields[5];
      out.push_back(std::move(set));
      return {};
    }
    if (out.empty()) return fail("chords before a set header");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("expected main:, colour: or rich:");
    SetDef& set = out.back();
    std::vector<std::string> tokens = util::split_white_space(line.substr(colon + 1));
    // Reads the numerals in the set's own key only to reject bad ones; the chords are thrown away
    // and the text is stored. This runs before the label is looked at, so a bad chord is reported
    // ahead of an unknown label.
    for (const std::string& token : tokens) {
      auto chord = theory::parse_roman(without_marks(token), set.key);
      if (!chord) return fail(chord.error());
    }
    const std::string_view label = util::unicode_trim(line.substr(0, colon));
    if (label == "main") {
      // Marks run parallel to the main chords, one flag per token. Clearing them first lets a
      // second main line replace the earlier one instead of adding to its flags, and they must be
      // taken before the tokens are moved away.
      set.marks.clear();
      for (const std::string& token : tokens) set.marks.push_back(token.starts_with("!"));
      set.main = std::move(tokens);
    } else if (label == "colour" || label == "color") {
      set.colour = std::move(tokens);
    } else if (label == "rich") {
      set.rich = std::move(tokens);
    } else {
      return fail("unknown line '" + std::string(label) + "'");
    }
    return {};
  });
  if (!status) return util::fail(status.error());
  // The counts can be checked only after the whole text is read, since a set's lines may come in
  // any order. That is why this error names the set and not a line. An absent rich line is
  // allowed, and chords() then derives those chords.
  for (const SetDef& set : out) {
    if (set.main.size() != 7 || set.colour.size() != 5 || (!set.rich.empty() && set.rich.size() != 7)) {
      return util::fail("set '" + set.name + "' needs 7 main and 5 colour chords");
    }
  }
  return out;
}

// Unlike a set, a progression is complete on one line, so no state carries over from line to line.
// It is added to the list only after its key, rhythm and chords have been read.
util::Result<std::vector<ProgDef>> parse_progressions(std::string_view text) {
  std::vector<ProgDef> out;
  const util::Status status = each_line(text, [&](std::size_t number, std::string_view line) -> util::Status {
    auto fail = [&](const std::string& error) {
      return util::fail("progressions.txt line " + std::to_string(number) + ": " + error);
    };
    const std::vector<std::string> fields = split_fields(line, '|');
    if (fields.size() != 7) return fail(std::to_string(fields.size()) + " fields, expected 7");
    auto key = theory::Key::parse(fields[3]);
    if (!key) return fail(key.error());
    const Rhythm* found = rhythm(fields[4]);
    if (!found) return fail("unknown rhythm '" + fields[4] + "'");
    ProgDef prog;
    for (const std::string& token : util::split_white_space(fields[5])) {
      std::string numeral = token;
      double length = 4.0;
      // Splits an optional length off at the last colon: "ii7:2" gives the numeral "ii7" and
      // length 2, while "ii7" alone keeps the default of 4.
      const std::size_t colon = token.rfind(':');
      if (colon != std::string::npos) {
        const std::optional<double> read = util::decimal_number(std::string_view(token).substr(colon + 1));
        if (!read) return fail("bad length in '" + token + "'");
        length = *read;
        numeral = token.substr(0, colon);
      }
      auto chord = theory::parse_roman(numeral, *key);
      if (!chord) return fail(chord.error());
      prog.chords.emplace_back(std::move(numeral), length);
    }
    prog.name = fields[0];
    prog.genre = lower(fields[1]);
    prog.moods = util::split_white_space(fields[2]);
    prog.about = fields[6];
    prog.rhythm = found;
    prog.key = *key;
    out.push_back(std::move(prog));
    return {};
  });
  if (!status) return util::fail(status.error());
  return out;
}

// The list is built on the first call, and C++ makes other threads wait until that is done. A text
// that does not parse ends the program with the reason on stderr, so callers need not handle an
// error.
const std::vector<SetDef>& sets() {
  static const std::vector<SetDef> list = [] {
    auto parsed = parse_sets(k_sets_txt);
    if (!parsed) {
      std::fprintf(stderr, "sets.txt parses: %s\n", parsed.error().c_str());
      std::abort();
    }
    // Without the move the list would be copied, because the result of a dereference is not moved
    // from by itself.
    return std::move(*parsed);
  }();
  return list;
}

const std::vector<ProgDef>& progressions() {
  static const std::vector<ProgDef> list = [] {
    auto parsed = parse_progressions(k_progressions_txt);
    if (!parsed) {
      std::fprintf(stderr, "progressions.txt parses: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return list;
}

std::vector<std::string> genres() {
  std::vector<std::string> out;
  for (const SetDef& set : sets()) out.push_back(set.genre);
  for (const ProgDef& prog : progressions()) out.push_back(prog.genre);
  // Sorting has to come first, since unique() removes only equal neighbours. Genres were lowered
  // by the parsers but not passed through norm(), so two spellings of one genre stay two entries.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Accepts an id or a label in any case and punctuation: "Two-Step" finds the garage row by its
// label. Returns null if no row fits, which parse_progressions() turns into an error.
const Rhythm* rhythm(std::string_view text) {
  const std::string s = slug(text);
  for (const Rhythm& row : RHYTHMS) {
    if (row.id == s || slug(row.label) == s) return &row;
  }
  return nullptr;
}

// The name must match exactly, case included.
const Producer& producer(std::string_view text) {
  for (const Producer& p : PRODUCERS) {
    if (p.name == text) return p;
  }
  return PRODUCERS[1];
}

const SetDef* find_set(std::string_view text) {
  const std::string s = slug(text);
  const std::string n = norm(text);
  // Exact names get a pass of their own, so a set later in the list wins over an earlier one that
  // merely contains the text.
  for (const SetDef& set : sets()) {
    if (slug(set.name) == s) return &set;
  }
  for (const SetDef& set : sets()) {
    // Here a part of the name or the whole genre is enough, and the first such set in the order of
    // the text is returned.
    if (slug(set.name).find(s) != std::string::npos || norm(set.genre) == n) return &set;
  }
  return nullptr;
}

const ProgDef* find_progression(std::string_view text) {
  const std::string s = slug(text);
  for (const ProgDef& prog : progressions()) {
    if (slug(prog.name) == s) return &prog;
  }
  // Same two steps as for sets, but a genre alone does not find a progression.
  for (const ProgDef& prog : progressions()) {
    if (slug(prog.name).find(s) != std::string::npos) return &prog;
  }
  return nullptr;
}

// Reading the stored numerals in the given key is what transposes the set; without one, its own
// key applies.
SetChords SetDef::chords(const std::optional<theory::Key>& given) const {
  SetChords out;
  out.key = given ? *given : key;
  for (const std::string& token : main) out.main.push_back(read_or_c(without_marks(token), out.key));
  if (rich.size() == 7) {
    for (const std::string& token : rich) out.rich.push_back(read_or_c(without_marks(token), out.key));
  } else {
    // Derives one rich chord from each main chord, so both lists line up by position. The main
    // list must therefore be filled before this point.
    for (const theory::ChordSym& chord : out.main) out.rich.push_back(theory::enrich(chord, out.key, 1));
  }
  for (const std::string& token : colour) out.colour.push_back(read_or_c(without_marks(token), out.key));
  return out;
}

bool SetDef::matches(const std::optional<std::string>& genre_arg, const std::optional<std::string>& mood,
                     const std::optional<std::string>& query) const {
  if (genre_arg) {
    const std::string g = norm(*genre_arg);
    // A set also passes if the wanted genre is part of its name. A blank genre filters nothing.
    if (!g.empty() && norm(genre) != g && norm(name).find(g) == std::string::npos) return false;
  }
  if (!has_mood(moods, mood)) return false;
  return contains_all_words(lower(name + " " + genre + " " + joined(moods) + " " + about + " " + key.name()),
                            query);
}

bool ProgDef::matches(const std::optional<std::string>& genre_arg, const std::optional<std::string>& mood,
                      const std::optional<std::string>& query) const {
  if (genre_arg) {
    const std::string g = norm(*genre_arg);
    // Stricter than for sets: the name is not considered, only the whole genre in its norm() form.
    if (!g.empty() && norm(genre) != g) return false;
  }
  if (!has_mood(moods, mood)) return false;
  // The numerals can be searched too, but everything is lowered, so "II" and "ii" are the same to
  // a query.
  return contains_all_words(lower(name + " " + genre + " " + joined(moods) + " " + about + " " + numerals()),
                            query);
}

std::string ProgDef::numerals() const {
  std::string out;
  for (const auto& [numeral, length] : chords) out += (out.empty() ? "" : " ") + numeral;
  return out;
}

// Works from the chord itself, so the numeral returned may be spelled differently from the one the
// chord was read from.
std::pair<std::string, theory::Func> func_json(const theory::ChordSym& chord, const theory::Key& key) {
  return {theory::roman_of(chord, key), theory::classify(chord, key)};
}

}  // namespace current::library

namespace current {

std::vector<std::pair<theory::ChordSym, double>> collect_from_chords(
    const std::vector<std::pair<std::string, double>>& chords, const theory::Key& key) {
  std::vector<std::pair<theory::ChordSym, double>> out;
  // read_or_c() sits in an unnamed namespace inside library, which still lets this file reach it
  // through library::. Each length is passed on unchanged beside its chord.
  for (const auto& [numeral, length] : chords) out.emplace_back(library::read_or_c(numeral, key), length);
  return out;
}

}  // namespace current
