/*
 * Rewrites recognised speech into the way a request is typed ("minus six db" becomes "-6 dB"), and
 * builds the list of words the recogniser should expect. normalize_request() cuts the text into
 * tokens and walks them from left to right, trying a phrase fix, then a number with its unit, then
 * a lone unit name, and otherwise copying the token as heard. Comparisons use the bare form of a
 * token, lower case and without end punctuation, while the output takes back the punctuation of
 * the last token it replaced. contextual_words() gathers project names and a fixed vocabulary into
 * one capped list without duplicates.
 */
#include "engine/speech/request_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace speech {

namespace {

using Tokens = std::vector<std::string>;

// `spoken` is compared with bare tokens, so it must be lower case, with single blanks between
// words and no end punctuation; otherwise the row can never match.
struct PhraseFix {
  std::string_view spoken;
  std::string_view written;
};
// normalize_request() takes the first row that matches, so a phrase that begins with another row's
// whole words must stand before that row.
constexpr std::array<PhraseFix, 19> PHRASE_FIXES = {{
    {"de esser", "de-esser"},
    {"dee esser", "de-esser"},
    {"deesser", "de-esser"},
    {"de ess", "de-ess"},
    {"dee ess", "de-ess"},
    {"deess", "de-ess"},
    {"high pass", "high-pass"},
    {"hi pass", "high-pass"},
    {"highpass", "high-pass"},
    {"low pass", "low-pass"},
    {"lowpass", "low-pass"},
    {"band pass", "band-pass"},
    {"side chain", "sidechain"},
    {"side chained", "sidechained"},
    {"side-chain", "sidechain"},
    {"bvs", "BVs"},
    {"bv's", "BVs"},
    {"bee vees", "BVs"},
    {"lead fox", "lead vox"},
}};

// `symbol` is written after the number with a blank between them ("50 Hz"), unless no_blank is set
// ("50%").
struct UnitPhrase {
  std::string_view spoken;
  std::string_view symbol;
  bool no_blank = false;
};
// Row order does not decide between a short and a long phrase, because match_unit() keeps the
// longest. Rows of one word also tell split_number_unit() where to cut "12db". Everyday words such
// as "hurts" can stand here since a row counts just after a number.
constexpr std::array<UnitPhrase, 30> UNIT_PHRASES = {{
    {"dbtp", "dBTP"},
    {"db tp", "dBTP"},
    {"d b t p", "dBTP"},
    {"db t p", "dBTP"},
    {"db true peak", "dBTP"},
    {"decibels true peak", "dBTP"},
    {"db", "dB"},
    {"dbs", "dB"},
    {"d b", "dB"},
    {"decibel", "dB"},
    {"decibels", "dB"},
    {"khz", "kHz"},
    {"kilohertz", "kHz"},
    {"kilo hertz", "kHz"},
    {"k hertz", "kHz"},
    {"k hz", "kHz"},
    {"hz", "Hz"},
    {"hertz", "Hz"},
    {"herz", "Hz"},
    {"hurts", "Hz"},
    {"lufs", "LUFS"},
    {"luffs", "LUFS"},
    {"l u f s", "LUFS"},
    {"ms", "ms"},
    {"millisecond", "ms"},
    {"milliseconds", "ms"},
    {"bpm", "BPM"},
    {"b p m", "BPM"},
    {"beats per minute", "BPM"},
    {"percent", "%", true},
}};

// Unit names that get their proper case even with no number before them, as in "raise the lufs".
// Longer spoken forms such as "hertz" are left as heard in that position.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> UNIT_WORDS = {{
    {"lufs", "LUFS"},
    {"dbtp", "dBTP"},
    {"khz", "kHz"},
    {"hz", "Hz"},
    {"db", "dB"},
    {"bpm", "BPM"},
}};

// Several of these are ordinary words, so normalize_request() reads them as LUFS just after a
// negative number: "minus fourteen loves" changes, "she loves it" does not.
constexpr std::array<std::string_view, 7> k_lufs_repairs = {"luff",  "lofs",   "loves", "loofs",
                                                            "luffs", "laughs", "loughs"};

// The index is the value, so the order must not change.
constexpr std::array<std::string_view, 20> k_small = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Index 0 stands for 20: the value is (index + 2) * 10.
constexpr std::array<std::string_view, 8> k_tens = {"twenty", "thirty",  "forty",  "fifty",
                                                    "sixty",  "seventy", "eighty", "ninety"};

// Order matters when the list is full: contextual_words() adds these after the project's names and
// cuts from the end, so the last entries go first. The array size must be kept in step when
// entries are added.
constexpr std::array<std::string_view, 130> CONTEXT_VOCABULARY = {"LUFS",
                                                                  "dBTP",
                                                                  "dB",
                                                                  "Hz",
                                                                  "kHz",
                                                                  "true peak",
                                                                  "de-ess",
                                                                  "de-esser",
                                                                  "high-pass",
                                                                  "low-pass",
                                                                  "band-pass",
                                                                  "high shelf",
                                                                  "low shelf",
                                                                  "low end",
                                                                  "low mids",
                                                                  "high mids",
                                                                  "top end",
                                                                  "sidechain",
                                                                  "BVs",
                                                                  "backing vocals",
                                                                  "lead vox",
                                                                  "vox",
                                                                  "overheads",
                                                                  "room mics",
                                                                  "kick",
                                                                  "snare",
                                                                  "hi-hat",
                                                                  "toms",
                                                                  "bass DI",
                                                                  "bus",
                                                                  "drum bus",
                                                                  "mix bus",
                                                                  "master",
                                                                  "aux",
                                                                  "send",
                                                                  "return",
                                                                  "reverb",
                                                                  "plate",
                                                                  "delay",
                                                                  "slapback",
                                                                  "compressor",
                                                                  "limiter",
                                                                  "gate",
                                                                  "expander",
                                                                  "EQ",
                                                                  "dynamic EQ",
                                                                  "saturation",
                                                                  "transient",
                                                                  "attack",
                                                                  "release",
                                                                  "threshold",
                                                                  "ratio",
                                                                  "makeup gain",
                                                                  "knee",
                                                                  "wet",
                                                                  "dry",
                                                                  "pan",
                                                                  "hard left",
                                                                  "hard right",
                                                                  "mute",
                                                                  "solo",
                                                                  "unmute",
                                                                  "bypass",
                                                                  "gain stage",
                                                                  "headroom",
                                                                  "clip gain",
                                                                  "fade in",
                                                                  "fade out",
                                                                  "crossfade",
                                                                  "quantize",
                                                                  "quantise",
                                                                  "tighten this up",
                                                                  "tune it",
                                                                  "comp the takes",
                                                                  "double track",
                                                                  "punch in",
                                                                  "loop",
                                                                  "metronome",
                                                                  "click",
                                                                  "tempo",
                                                                  "BPM",
                                                                  "bar",
                                                                  "verse",
                                                                  "chorus",
                                                                  "pre-chorus",
                                                                  "bridge",
                                                                  "intro",
                                                                  "outro",
                                                                  "rough mix",
                                                                  "master it",
                                                                  "bounce",
                                                                  "export",
                                                                  "stems",
                                                                  "undo",
                                                                  "redo",
                                                                  "she's flat",
                                                                  "he's sharp",
                                                                  "pitchy",
                                                                  "muddy",
                                                                  "boxy",
                                                                  "harsh",
                                                                  "boomy",
                                                                  "sibilant",
                                                                  "sibilance",
                                                                  "clean up the low end",
                                                                  "100 Hz",
                                                                  "200 Hz",
                                                                  "1 kHz",
                                                                  "3 kHz",
                                                                  "10 kHz",
                                                                  "minus 14 LUFS",
                                                                  "minus 1 dBTP",
                                                                  "3 dB",
                                                                  "6 dB",
                                                                  "minus 6 dB",
                                                                  "semitones",
                                                                  "cents",
                                                                  "milliseconds",
                                                                  "C sharp",
                                                                  "D sharp",
                                                                  "F sharp",
                                                                  "G sharp",
                                                                  "A sharp",
                                                                  "B flat",
                                                                  "E flat",
                                                                  "A flat",
                                                                  "D flat",
                                                                  "G flat",
                                                                  "major",
                                                                  "minor"};

// With up to 270 project names the whole vocabulary of 130 still fits; beyond that its tail begins
// to drop out.
constexpr std::size_t k_max_words = 400;

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool trailing_char(char c) { return c == ',' || c == '.' || c == '!' || c == '?' || c == ';' || c == ':'; }

// The result is a view into `token` and lives no longer than its text. "mix?!" gives "?!", and
// "1.5." gives just the last dot, since the scan stops at the first other character from the end.
// A token made of punctuation alone is returned whole.
std::string_view trailing_punct(std::string_view token) {
  std::size_t n = token.size();
  while (n > 0 && trailing_char(token[n - 1])) --n;
  return token.substr(n);
}

// The form used for comparisons: "Kick," becomes "kick". Punctuation at the front stays, and a
// token of punctuation alone becomes "", which matches no table row.
std::string bare_word(std::string_view token) {
  return util::unicode_lower(token.substr(0, token.size() - trailing_punct(token).size()));
}

std::optional<int> small_number_value(std::string_view w) {
  for (std::size_t i = 0; i < k_small.size(); ++i)
    if (w == k_small[i]) return static_cast<int>(i);
  return std::nullopt;
}
std::optional<int> tens_value(std::string_view w) {
  for (std::size_t i = 0; i < k_tens.size(); ++i)
    if (w == k_tens[i]) return static_cast<int>(i + 2) * 10;
  return std::nullopt;
}
bool number_word(std::string_view w) { return small_number_value(w) || tens_value(w); }

// Reads a token written in figures and returns it in plain form, or none when it is not a number.
// The text is kept instead of a double, so the digits come out as they were heard: "1,200" gives
// "1200" and "2.50" stays "2.50".
std::optional<std::string> clean_number(std::string_view bare) {
  std::string s;
  for (std::size_t i = 0; i < bare.size(); ++i) {
    // The Unicode minus sign is three bytes in UTF-8; the loop's own step skips the third.
    if (bare.substr(i).starts_with("\u2212")) {
      s += '-';
      i += 2;
    } else {
      s += bare[i];
    }
  }
  // One sign may lead, and a digit must follow it, so ".5" and "+-5" are refused.
  std::size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (start >= s.size() || s[start] < '0' || s[start] > '9') return std::nullopt;
  std::string out = s.substr(0, start);
  for (std::size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    // Commas are dropped wherever they stand after the first digit; their grouping is not checked.
    if (c == ',') continue;
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    out += c;
  }
  while (out.ends_with('.')) out.pop_back();
  double value = 0;
  // from_chars accepts a leading '-' but not a '+', so the plus is stepped over here and stays in
  // the result.
  const char* first = out.data() + (out[0] == '+' ? 1 : 0);
  // The end position must be the end of the text: "1.2.3" stops at the second dot and is refused.
  const auto [end, error] = std::from_chars(first, out.data() + out.size(), value);
  // Digits too many for a double still read (as infinity or zero): only the form decides.
  if ((error != std::errc() && error != std::errc::result_out_of_range) || end != out.data() + out.size())
    return std::nullopt;
  return out;
}

// A whole value prints without a decimal point (14), another with at most four decimals and no
// zeros at the end (2.5, not 2.5000).
std::string format_number(double value) {
  if (value == std::floor(value)) return fmt::format("{}", static_cast<long long>(value));
  std::string s = fmt::format("{:.4f}", value);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s;
}

// `used` is the number of tokens the number took, counted from where parsing began, so the caller
// knows where to look for a unit.
struct Number {
  std::string text;
  std::size_t used = 0;
};

// Decimal digits after "point" from `at`: their text and where the collection ended.
std::pair<std::string, std::size_t> decimals(const Tokens& t, std::size_t at, bool digit_tokens) {
  std::string digits;
  std::size_t i = at;
  for (; i < t.size(); ++i) {
    const std::string w = bare_word(t[i]);
    // Digits are spoken one at a time, "two five" giving "25"; "ten" or "twenty" ends the run.
    if (auto v = small_number_value(w); v && *v <= 9) {
      digits += static_cast<char>('0' + *v);
    } else if (digit_tokens && !w.empty() && w.find_first_not_of("0123456789") == std::string::npos) {
      digits += w;
    } else {
      break;
    }
  }
  return {digits, i};
}

// Reads one number that starts exactly at token `d`, either in figures or in words; none when
// there is no number there, including when `d` is past the end, as after a final "minus". Signs
// spoken as words are the caller's part.
std::optional<Number> parse_number(const Tokens& t, std::size_t d) {
  if (d >= t.size()) return std::nullopt;
  if (auto cleaned = clean_number(bare_word(t[d]))) {
    // "3 point five" gives "3.5" and uses three tokens. When no digit follows, "point" is left
    // unread and the number is just "3". A figure that already has a dot takes no more decimals.
    if (d + 1 < t.size() && bare_word(t[d + 1]) == "point" && cleaned->find('.') == std::string::npos) {
      auto [digits, end] = decimals(t, d + 2, true);
      if (!digits.empty()) return Number{*cleaned + "." + digits, end - d};
    }
    return Number{*cleaned, 1};
  }
  // What may come next: when open, a small number or a ten; after a ten, just 1 to 9; after a
  // small number, neither. So "twenty five" is 25, while "five twenty" ends after "five".
  // "hundred" and "thousand" open it again.
  enum class State { open, after_tens, after_units } state = State::open;
  // The thousands are kept apart so that the part after them starts again from zero: "two thousand
  // three hundred" is 2000 plus 300.
  double value = 0, thousands = 0;
  bool thousand_taken = false;
  std::size_t i = d, accepted = 0;
  // "a" counts as one just before "hundred" or "thousand"; elsewhere it is an ordinary word. It is
  // not counted in `accepted`, but the token count returned at the end is taken from `d` and so
  // includes it.
  if (bare_word(t[i]) == "a" && i + 1 < t.size() &&
      (bare_word(t[i + 1]) == "hundred" || bare_word(t[i + 1]) == "thousand")) {
    value = 1;
    ++i;
  }
  for (; i < t.size(); ++i) {
    const std::string w = bare_word(t[i]);
    if (auto v = small_number_value(w)) {
      if (!(state == State::open || (state == State::after_tens && *v >= 1 && *v <= 9))) break;
      value += *v;
      state = State::after_units;
    } else if (auto tens = tens_value(w)) {
      if (state != State::open) break;
      value += *tens;
      state = State::after_tens;
    } else if (w == "and") {
      // "and" joins two parts just after "hundred" or "thousand" and before another number word:
      // "one hundred and twenty" is 120, but "one and two" ends at "one". Without the look ahead,
      // "two hundred and mute" would swallow the "and".
      if (!(accepted > 0 && state == State::open && i + 1 < t.size() && number_word(bare_word(t[i + 1]))))
        break;
    } else if (w == "hundred") {
      // Multiplies what has been said since any "thousand", so "twenty five hundred" is 2500. A
      // bare "hundred" has nothing to multiply and ends the number.
      if (!(value > 0 && value < 100)) break;
      value *= 100;
      state = State::open;
    } else if (w == "thousand") {
      // Taken once; a second "thousand" ends the number.
      if (!(value > 0 && !thousand_taken)) break;
      thousands = value * 1000;
      value = 0;
      thousand_taken = true;
      state = State::open;
    } else {
      break;
    }
    ++accepted;
  }
  if (accepted == 0) return std::nullopt;
  // "two point five" gives "2" and the digits "5", so "2.5" with three tokens used. The digits are
  // joined as text, which keeps "point zero five" as ".05" with no rounding.
  if (i < t.size() && bare_word(t[i]) == "point") {
    auto [digits, end] = decimals(t, i + 1, false);
    if (!digits.empty()) return Number{format_number(thousands + value) + "." + digits, end - d};
  }
  return Number{format_number(thousands + value), i - d};
}

// Whether `words` (blank-separated) match the bare forms of the tokens from `at`.
bool matches(const Tokens& t, std::size_t at, std::string_view words, std::size_t& count) {
  // On success the count is the number of tokens the phrase covers. After a failed match it holds
  // the part that did match, so read it just when the result is true.
  count = 0;
  std::size_t i = at;
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    if (i >= t.size() || bare_word(t[i]) != word) return false;
    ++i;
    ++count;
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
  }
  return true;
}

// A null `row` means no unit was found; otherwise it points into the constant table, so it stays
// valid.
struct Unit {
  const UnitPhrase* row = nullptr;
  std::size_t used = 0;
};
Unit match_unit(const Tokens& t, std::size_t p) {
  Unit best;
  for (const UnitPhrase& row : UNIT_PHRASES) {
    std::size_t count = 0;
    // The longest phrase wins: for "db true peak" the row "db" covers one token and "db true peak"
    // three, so the unit is dBTP and the two words are not left behind. Between equal lengths the
    // earlier row stays.
    if (matches(t, p, row.spoken, count) && count > best.used) best = {&row, count};
  }
  return best;
}

// "12db," becomes "12" and "db,"; anything else stays one token.
void split_number_unit(Tokens& out, std::string_view word) {
  const std::string_view punct = trailing_punct(word);
  const std::string_view rest = word.substr(0, word.size() - punct.size());
  std::size_t letter = 0;
  while (letter < rest.size() && !ascii_letter(rest[letter])) ++letter;
  // The part before the first letter must itself be a number, and the rest a unit of one word.
  // "3rd" stays whole because "rd" is no unit, and "50%" because it has no letter.
  if (letter > 0 && letter < rest.size() && clean_number(util::ascii_lower(rest.substr(0, letter)))) {
    const std::string unit = util::ascii_lower(rest.substr(letter));
    for (const UnitPhrase& row : UNIT_PHRASES)
      if (row.spoken.find(' ') == std::string_view::npos && row.spoken == unit) {
        out.emplace_back(rest.substr(0, letter));
        // Cut from `word`, not `rest`, so that the punctuation stays with the unit.
        out.emplace_back(word.substr(letter));
        return;
      }
  }
  out.emplace_back(word);
}

// Splits at Unicode white space. Runs of it are skipped, so there are no empty tokens, and a blank
// text gives an empty list.
Tokens tokens_of(std::string_view text) {
  Tokens out;
  std::size_t i = 0;
  // The byte length of the white-space character at `at`, 0 when there is none.
  auto blank = [&](std::size_t at) -> std::size_t {
    std::size_t next = at;
    return util::is_white_space(util::next_code_point(text, next)) ? next - at : 0;
  };
  while (i < text.size()) {
    if (std::size_t n = blank(i)) {
      i += n;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && blank(end) == 0) ++end;
    split_number_unit(out, text.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

// Traced for "pan fifty percent.": "pan" is copied, "fifty" parses as 50, "percent." matches a
// unit that takes no blank, giving "50%.", and the last dot is cut, leaving "pan 50%". A number
// with no unit after it stays as spoken, so "mute track two" does not change.
std::string normalize_request(std::string_view heard) {
  const Tokens t = tokens_of(heard);
  Tokens out;
  std::size_t i = 0;
  while (i < t.size()) {
    bool fixed = false;
    for (const PhraseFix& row : PHRASE_FIXES) {
      std::size_t count = 0;
      if (matches(t, i, row.spoken, count)) {
        // The punctuation of the last matched token is carried over: "dee esser," becomes
        // "de-esser,". Marks on the earlier tokens of the phrase are lost.
        out.push_back(std::string(row.written) + std::string(trailing_punct(t[i + count - 1])));
        i += count;
        fixed = true;
        break;
      }
    }
    if (fixed) continue;
    const std::string w = bare_word(t[i]);
    std::string sign;
    // Where the number would start: the token itself, or the one after a spoken sign. `i` stays on
    // the sign, so when no unit follows the sign is copied as an ordinary word.
    std::size_t at = i;
    bool guard = false;
    if (w == "plus") {
      sign = "+";
      at = i + 1;
    } else if (w == "minus" || w == "negative") {
      sign = "-";
      at = i + 1;
    } else {
      const std::string before = i > 0 ? bare_word(t[i - 1]) : std::string();
      // Keeps a number from being picked up halfway. In "five twenty hertz" the number at "five"
      // ends before "twenty" and has no unit, so "five" is copied; without this test the next step
      // would give "five 20 Hz". Tokens in figures are exempt, as they are complete by themselves.
      guard = i > 0 && !clean_number(w) &&
              (number_word(before) || before == "point" || before == "hundred" || before == "thousand");
    }
    if (!guard) {
      if (auto number = parse_number(t, at)) {
        const bool signed_text = number->text.starts_with('-') || number->text.starts_with('+');
        // The first token after the number, which may be past the end; match_unit() then finds
        // nothing.
        const std::size_t after = at + number->used;
        if (Unit unit = match_unit(t, after); unit.row != nullptr) {
          // A sign in the figures replaces the spoken one, so "minus -6 db" gives "-6 dB" and not
          // two signs.
          out.push_back((signed_text ? "" : sign) + number->text + (unit.row->no_blank ? "" : " ") +
                        std::string(unit.row->symbol) +
                        std::string(trailing_punct(t[after + unit.used - 1])));
          i = after + unit.used;
          continue;
        }
        // Reached when no real unit followed. The sign may come from the spoken word or from the
        // figures, so "-14 laughs" is repaired as well, while "two laughs" is left alone.
        const bool negative = sign == "-" || number->text.starts_with('-');
        if (negative && after < t.size()) {
          const std::string next = bare_word(t[after]);
          if (std::find(k_lufs_repairs.begin(), k_lufs_repairs.end(), next) != k_lufs_repairs.end()) {
            out.push_back((number->text.starts_with('-') ? "" : sign) + number->text + " LUFS" +
                          std::string(trailing_punct(t[after])));
            i = after + 1;
            continue;
          }
        }
      }
    }
    // A token that reaches this point goes out alone: with a unit's proper case if it is one, else
    // exactly as heard, with its own capitals. `i` then moves by one, so the walk always ends.
    bool unit_word = false;
    for (const auto& [spoken, symbol] : UNIT_WORDS)
      if (w == spoken) {
        out.push_back(std::string(symbol) + std::string(trailing_punct(t[i])));
        unit_word = true;
        break;
      }
    if (!unit_word) out.push_back(t[i]);
    ++i;
  }
  std::string joined;
  // Tokens are joined by single blanks, whatever white space stood between them.
  for (std::size_t k = 0; k < out.size(); ++k) joined += (k > 0 ? " " : "") + out[k];
  // Dots at the very end are cut, but a question or exclamation mark stays. The second trim is
  // needed because a dot can stand alone: "kick ." becomes "kick " first. `s` is a view into
  // `joined`, hence the copy on return.
  std::string_view s = util::trim_ascii(joined);
  while (s.ends_with('.')) s.remove_suffix(1);
  return std::string(util::trim_ascii(s));
}

// Adds a word unless it is blank, too long or already listed. The limit of 60 is in bytes, so
// accented letters count more than once. Duplicates are compared without ASCII case and the first
// spelling stays: after "Bass", "BASS" is dropped.
void add_context_word(std::vector<std::string>& words, std::string_view word) {
  const std::string_view trimmed = util::unicode_trim(word);
  if (trimmed.empty() || trimmed.size() > 60) return;
  for (const std::string& listed : words)
    if (listed.size() == trimmed.size() && util::ascii_lower(listed) == util::ascii_lower(trimmed)) return;
  words.emplace_back(trimmed);
}

// The order of adding is the order of importance, since the cap cuts from the end: track names,
// then the devices on the tracks, then those on the master, then the vocabulary. With a null
// project the list is the vocabulary alone.
std::vector<std::string> contextual_words(const model::Project* project) {
  std::vector<std::string> words;
  if (project != nullptr) {
    for (const model::Track& track : project->tracks) add_context_word(words, track.name);
    // A second pass over the tracks, so that one track's long chain cannot push another track's
    // name behind it.
    for (const model::Track& track : project->tracks) {
      for (const model::Plugin& device : track.chain) add_context_word(words, device.name);
      if (track.instrument) add_context_word(words, track.instrument->name);
    }
    for (const model::Plugin& device : project->master.chain) add_context_word(words, device.name);
  }
  for (std::string_view entry : CONTEXT_VOCABULARY) add_context_word(words, entry);
  // Applied once at the end; duplicates are already gone by then and take no room.
  if (words.size() > k_max_words) words.resize(k_max_words);
  return words;
}

// Stands in for a project when there is none, with a few common track names. They are added after
// the cap, but 130 entries and six names stay well below it. "Lead Vox" is already in the
// vocabulary as "lead vox" and is not listed twice.
std::vector<std::string> talk_file_words() {
  std::vector<std::string> words = contextual_words(nullptr);
  for (std::string_view name : {"Drums", "Lead Vox", "Bass", "Keys", "Gtr L", "Gtr R"})
    add_context_word(words, name);
  return words;
}

}  // namespace speech
