/*
 * Turns a written moment or length into seconds by trying one reading after another. parse_time
 * hands the text to parse_at, which looks for a timecode, then a sum or difference, then bars,
 * units, minutes and fixed words, and last a section name through find_section. For a sum it calls
 * itself on the left side and gives the right side to duration_from, with the left moment as the
 * starting point. The order of the tries decides what an unclear text means, so moving one changes
 * results. No state is kept between calls; markers, video and tempo come from the project.
 */
#include "engine/automation/time_language.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/unicode.h"
#include "video/lib/timecode.h"

namespace automation {
namespace {

// Texts are trimmed of Unicode white space, a no-break space included.
std::string_view trim(std::string_view text) { return util::unicode_trim(text); }

// Reads of the left side of an operator allowed per text: every operator may be tried as a
// split point and each left side walks its own operators again, so an unbounded walk takes
// exponential time on a long text of hyphens. Real texts use a handful.
constexpr int k_split_budget = 64;

// The value of a decimal text too large or too small for a double, as the C library's reader
// gives it: infinity beyond the largest, zero below the smallest, with the text's sign.
double beyond_range(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    const bool down = !x.empty() && x[0] == '-';
    if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
    // The cap keeps the product from overflowing on a long run of exponent digits.
    for (const char c : x) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (down) exponent = -exponent;
  }
  // The power of ten of the first significant digit decides which side of the range it is.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  double magnitude = 0.0;
  if (first != std::string_view::npos) {
    // "100" has order 2 and "0.001" order -3. Only values outside double's range come here, so the
    // sign of order plus exponent is enough: "1e400" gives 400 and infinity, "1e-400" gives -400
    // and zero.
    const auto order = first < point ? static_cast<std::int64_t>(point - first) - 1
                                     : -static_cast<std::int64_t>(first - point);
    if (order + exponent >= 0) magnitude = std::numeric_limits<double>::infinity();
  }
  return negative ? -magnitude : magnitude;
}

// A text the standard decimal reader takes whole: sign, digits, point, fraction, exponent,
// or "inf" / "nan".
std::optional<double> number(std::string_view s) {
  s = trim(s);
  // std::from_chars takes a leading minus but no plus, so the plus goes here. The second sign
  // check stops "+-5" from reading as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Text left over, as in "12x", means this is not a number. The range error comes after this test
  // because end is set past the digits even when the value does not fit.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return beyond_range(s);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Stricter than number(): no sign, exponent or "inf", and no empty text, so "17." is refused as a
// bar position for its empty last part.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double bar_index_beat(const tempo::TempoMap& map, double bar_from_1) {
  // Clamped before the cast, since converting a double outside the integer's range is undefined.
  // The clamp lets NaN through, so callers must pass a real number.
  const double index = std::clamp(bar_from_1 - 1, -1e15, 1e15);
  return map.bar_to_beat(static_cast<std::int64_t>(index));
}

// "17", "17.3", "17.3.2": bar, beat and sixteenth, all from 1.
std::optional<double> bar_position(const tempo::TempoMap& map, std::string_view q) {
  std::array<double, 3> parts{1, 1, 1};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = q.find('.');
    const std::string_view part = q.substr(0, dot);
    // The count test also keeps a fourth part from being written past the array. Parts not given
    // stay 1, the start of the bar or beat.
    if (count == 3 || !all_digits(part)) return std::nullopt;
    const auto v = number(part);
    if (!v || *v < 1) return std::nullopt;
    parts[count++] = *v;
    if (dot == std::string_view::npos) break;
    q.remove_prefix(dot + 1);
  }
  const double b0 = bar_index_beat(map, parts[0]);
  const double den = map.sig_at_beat(b0).second;
  // The map counts in quarter notes, so a signature beat is 4 / den of them and a sixteenth is
  // 0.25. "17.3.2" in 4/4 lands 2 + 0.25 quarters after bar 17 starts; in 6/8 it is 1 + 0.25.
  return map.beat_to_sec(b0 + (parts[1] - 1) * 4.0 / den + (parts[2] - 1) * 0.25);
}

bool is_timecode(std::string_view s) {
  const auto colons = std::count(s.begin(), s.end(), ':');
  const auto semis = std::count(s.begin(), s.end(), ';');
  // One colon is not enough, which leaves "1:23.5" to the minutes reading in parse_at; "1:02:03"
  // has two and counts as a timecode.
  if (colons < 2 && semis < 1) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == ';';
  });
}

// A frame of the project's video: "hh:mm:ss:ff" (";" before the frames for drop-frame
// labels) counted from the video's first timecode, which lands on its first frame.
util::Result<double> timecode_time(const model::Project& project, std::string_view s) {
  const std::string text(s);
  if (!project.video) {
    return util::fail("'" + text +
                      "' is a timecode, and timecodes need a video in the project (video_import)");
  }
  const model::Video& video = *project.video;
  const auto frames = video::timecode::tc_to_frames(s, video.fps);
  if (!frames || !(video.fps > 0)) {
    return util::fail("'" + text + "' is not a timecode at " + video::timecode::fps_text(video.fps) + " fps");
  }
  const video::timecode::Placement placement{video.start, video.fps, video.duration, video.tc_start,
                                             video.drop_frame};
  // With the video at 10 s, 25 fps and a label 50 frames past the first, this gives 10 + 50 / 25 =
  // 12 s. Labels before the first frame count backwards from the video's start, down to 0.
  return std::max(video.start + static_cast<double>(*frames - placement.first_frame()) / video.fps, 0.0);
}

util::Result<double> parse_at(const model::Project& project, std::string_view text, int& budget);

std::string section_help(std::string_view text, const std::string& reason) {
  return "cannot read the time '" + std::string(text) + "': " + reason +
         ". Times are seconds as a number (or \"12.5s\"), bars as \"17\", \"17.3\", \"bar 17\", \"bar 17 "
         "beat 3\", "
         "then \"end\", \"end - 8 bars\" or a section name";
}

util::Result<double> parse_at(const model::Project& project, std::string_view text, int& budget) {
  const std::string_view s = trim(text);
  // The timecode's errors quote it as it was given, blanks and all.
  if (is_timecode(s)) return timecode_time(project, text);

  {
    // Walks from the right, so the last operator splits first and "end - 8 bars + 2 beats" works
    // from left to right. Index 0 is left out: a sign there belongs to the number.
    for (std::size_t i = s.size(); i-- > 1 && budget > 0;) {
      if (s[i] != '+' && s[i] != '-') continue;
      const std::string_view left = trim(s.substr(0, i));
      const std::string_view right = trim(s.substr(i + 1));
      // A length must start with a digit or a point, so the hyphen in "pre-chorus" is no operator.
      if (left.empty() || right.empty() || !((right[0] >= '0' && right[0] <= '9') || right[0] == '.'))
        continue;
      --budget;
      auto at = parse_at(project, left, budget);
      // A side that cannot be read is not an error yet: the next operator to the left is tried,
      // and then the whole text. With no section named "1e", "1e-3s" ends up as 0.001 s that way.
      if (!at) continue;
      const std::string len_text = s[i] == '+' ? std::string(right) : "-" + std::string(right);
      auto len = duration_from(project, *at, len_text);
      if (!len) continue;
      return std::max(*at + *len, 0.0);
    }
  }

  const std::string q = util::unicode_lower(s);
  const tempo::TempoMap map = tempo::map_of(project);
  // Comes before the unit and number readings, so "12.5" is bar 12, beat 5, while "12.5s" fails
  // here on "5s" and is read as seconds.
  if (auto t = bar_position(map, q)) return *t;

  for (std::string_view unit : {"ms", "seconds", "second", "secs", "sec", "s"}) {
    if (!ends_with(q, unit)) continue;
    // An ending counts only when a number stands before it, so "chorus" passes through although it
    // ends in "s".
    if (auto v = number(std::string_view(q).substr(0, q.size() - unit.size()))) {
      const double secs = unit == "ms" ? *v / 1000.0 : *v;
      // std::max would return a NaN given as its first argument, hence the separate test.
      return std::isnan(secs) ? 0.0 : std::max(secs, 0.0);
    }
  }

  if (const std::size_t colon = q.find(':'); colon != std::string::npos) {
    const auto m = number(std::string_view(q).substr(0, colon));
    const auto sec = number(std::string_view(q).substr(colon + 1));
    // "nan" reads as a number; a time that is not one starts at 0, as with the units.
    if (m && sec) return std::fmax(*m * 60.0 + *sec, 0.0);
  }

  if (q == "start" || q == "top" || q == "beginning") return 0.0;
  if (q == "end" || q == "the end" || q == "song end") return project.end_time();

  // Each path in this block returns, so a text starting with "bar" never reaches the section
  // lookup; the same holds for "beat" below.
  if (starts_with(q, "bar")) {
    std::string_view rest = std::string_view(q).substr(3);
    while (!rest.empty() && rest[0] == 's') rest.remove_prefix(1);
    rest = trim(rest);
    if (auto t = bar_position(map, rest)) return *t;
    std::string_view bar_text = rest;
    std::string_view beat_text = "1";
    if (const std::size_t b = rest.find("beat"); b != std::string_view::npos) {
      bar_text = trim(rest.substr(0, b));
      beat_text = trim(rest.substr(b + 4));
    }
    // Takes what bar_position refuses, such as "17 beat 3" or "17.0". In "bar 17.5 beat 1" the .5
    // is half a bar, whereas "bar 17.5" was already read as beat 5.
    const auto bar = number(bar_text);
    if (!bar) {
      return util::fail("cannot read the bar in '" + std::string(text) +
                        "' — use \"bar 17\", \"bar 17 beat 3\" or \"17.3\"");
    }
    const auto beat = number(beat_text);
    if (!beat) return util::fail("cannot read the beat in '" + std::string(text) + "'");
    return bar_time(project, std::fmax(*bar, 1.0), std::fmax(*beat, 1.0));
  }

  if (starts_with(q, "beat")) {
    const auto n = number(std::string_view(q).substr(4));
    if (!n) return util::fail("cannot read the beat in '" + std::string(text) + "'");
    // The number goes to the map unshifted, so these beats count from 0 at the song's start,
    // unlike the beat inside a bar, which counts from 1.
    return map.beat_to_sec(std::fmax(*n, 0.0));
  }

  // Plain numbers from 1 up were taken as bars above; what arrives here is "0", "-5", "1e3" or
  // "12.0".
  if (number(q)) {
    const std::string t(text);
    return util::fail("'" + t + "' as text is ambiguous — give seconds as a number (or \"" + t +
                      "s\"), bars as \"bar " + t + "\"");
  }

  // The section name is read from the lower-cased text, as every rule above it is.
  if (ends_with(q, " end")) {
    auto marker = find_section(project, std::string_view(q).substr(0, q.size() - 4));
    if (!marker) return util::fail(marker.error());
    return section_end(project, *marker);
  }
  std::string_view name = q;
  if (ends_with(q, " start")) name.remove_suffix(6);
  auto marker = find_section(project, name);
  if (!marker) return util::fail(section_help(text, marker.error()));
  return marker->time;
}

bool is_letter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  // Without the Unicode locale only ASCII letters count as letters.
  const locale_t locale = util::unicode_locale();
  return locale != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(cp), locale) != 0;
}

// The name without trailing digits and "#", trimmed and lower-cased: "Chorus #2" → "chorus".
std::string family_of(std::string_view name) {
  std::string_view n = trim(name);
  while (!n.empty() && ((n.back() >= '0' && n.back() <= '9') || n.back() == '#')) n.remove_suffix(1);
  return util::unicode_lower(trim(n));
}

std::vector<Marker> by_time(const std::vector<Marker>& markers) {
  std::vector<Marker> out = markers;
  // Stable, so markers at one time keep the project's order and "first" or "2" picks the same one
  // on each call.
  std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
  return out;
}

std::string marker_list(const model::Project& project) {
  std::string out;
  for (const Marker& m : by_time(project.markers)) {
    if (!out.empty()) out += ", ";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", m.time);
    out += m.name + " (" + buf + "s)";
  }
  return out;
}

}  // namespace

util::Result<double> parse_time(const model::Project& project, std::string_view text) {
  // One budget covers the whole text: the nested calls share it by reference.
  int budget = k_split_budget;
  return parse_at(project, text, budget);
}

util::Result<double> duration_from(const model::Project& project, double at, std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s = trim(s.substr(1));
  }
  std::size_t letter = s.size();
  // The first letter starts the unit. Stepping by code point keeps a multi-byte letter whole. An
  // exponent is cut too: "1e3 s" becomes the number 1 and the unknown unit "e3 s".
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t here = pos;
    if (is_letter(util::next_code_point(s, pos))) {
      letter = here;
      break;
    }
  }
  const auto value = number(trim(s.substr(0, letter)));
  if (!value) {
    return util::fail("cannot read the length '" + std::string(text) +
                      "' — use e.g. \"8 bars\", \"2 beats\", \"1.5s\"");
  }
  const double n = negative ? -*value : *value;
  const std::string unit = util::unicode_lower(trim(s.substr(letter)));
  // No unit means seconds, so "end - 8" is eight seconds before the end.
  if (unit.empty() || unit == "s" || unit == "sec" || unit == "secs" || unit == "second" ||
      unit == "seconds") {
    return n;
  }
  if (unit == "ms") return n / 1000.0;
  const tempo::TempoMap map = tempo::map_of(project);
  const double b0 = map.sec_to_beat(std::fmax(at, 0.0));
  if (unit == "beat" || unit == "beats") {
    const double den = map.sig_at_beat(b0).second;
    // Goes through beats and back, so tempo changes on the way count. Stopping at 0 before
    // subtracting keeps at plus the length from falling below the song's start.
    return std::max(map.beat_to_sec(b0 + n * 4.0 / den), 0.0) - at;
  }
  if (unit == "bar" || unit == "bars") {
    const tempo::BarPos p = map.bar_pos(b0);
    const double len = p.num * 4.0 / p.den;
    // Position and length are added in bars, so the place within the bar is kept even where the
    // meter changes: from the middle of bar index 4, two bars give 6.5, the middle of bar index 6.
    const double target = static_cast<double>(p.bar) + (b0 - p.start) / len + n;
    const double whole = std::clamp(std::trunc(target), -1e15, 1e15);
    const double f = target - whole;
    const auto i = static_cast<std::int64_t>(whole);
    const double a = map.bar_to_beat(i);
    const double end = a + f * (map.bar_to_beat(i + 1) - a);
    return std::max(map.beat_to_sec(end), 0.0) - at;
  }
  return util::fail("unknown length unit '" + unit + "' — use bars, beats, s or ms");
}

util::Result<Marker> find_section(const model::Project& project, std::string_view text) {
  if (project.markers.empty()) {
    return util::fail(
        "the project has no markers yet — add them with marker_add, or run sections_suggest to find the "
        "sections "
        "from the arrangement");
  }
  // Ids are compared exactly as given, before trimming and lower-casing.
  for (const Marker& m : project.markers) {
    if (m.id == text) return m;
  }
  std::string q = util::unicode_lower(trim(text));
  for (std::string_view lead : {"the ", "in the ", "at the "}) {
    if (starts_with(q, lead)) q.erase(0, lead.size());
  }
  const Marker* only = nullptr;
  int named = 0;
  for (const Marker& m : project.markers) {
    if (util::unicode_lower(m.name) == q) {
      only = &m;
      ++named;
    }
  }
  // A full name used once beats the ordinal reading: with markers "Verse 2" and "Verse 3", "verse
  // 2" is the one so named, not the second verse. A name used several times goes on to the
  // ordinals.
  if (named == 1) return *only;

  struct Ordinal {
    std::string_view word;
    int value;
  };
  static constexpr std::array<Ordinal, 16> k_ordinals{{{"first", 1},
                                                       {"1st", 1},
                                                       {"second", 2},
                                                       {"2nd", 2},
                                                       {"third", 3},
                                                       {"3rd", 3},
                                                       {"fourth", 4},
                                                       {"4th", 4},
                                                       {"fifth", 5},
                                                       {"5th", 5},
                                                       {"sixth", 6},
                                                       {"6th", 6},
                                                       {"last", -1},
                                                       {"final", -1},
                                                       {"next to last", -2},
                                                       {"second to last", -2}}};
  std::optional<int> ordinal;
  std::string family = q;
  std::size_t best = 0;
  for (const Ordinal& o : k_ordinals) {
    // The longest match wins whatever the table's order: "second to last chorus" fits "second"
    // first, then "second to last" replaces it and leaves "chorus".
    if (o.word.size() <= best) continue;
    if (q.size() > o.word.size() + 1 && starts_with(q, o.word) && q[o.word.size()] == ' ') {
      best = o.word.size();
      ordinal = o.value;
      family = std::string(trim(std::string_view(q).substr(o.word.size() + 1)));
    }
  }
  // Used only when no ordinal word was found. The number counts in time order: with only "Chorus
  // 1" and "Chorus 5", "chorus 2" is "Chorus 5".
  if (!ordinal && !q.empty() && q.back() >= '0' && q.back() <= '9') {
    std::size_t start = q.size();
    while (start > 0 && q[start - 1] >= '0' && q[start - 1] <= '9') --start;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(q.data() + start, q.data() + q.size(), v);
    if (ec == std::errc() && end == q.data() + q.size() && v <= INT32_MAX) {
      ordinal = static_cast<int>(v);
      family = family_of(q);
    }
  }
  std::vector<Marker> found;
  for (const Marker& m : by_time(project.markers)) {
    // The full name is compared as well because the words after an ordinal keep their digits:
    // "last chorus 2" looks for "chorus 2", which no family equals.
    if (family_of(m.name) == family || util::unicode_lower(m.name) == family) found.push_back(m);
  }
  const std::string list = marker_list(project);
  if (found.empty()) return util::fail("no section called '" + std::string(text) + "'. Markers: " + list);
  if (!ordinal) {
    if (found.size() == 1) return found.front();
    return util::fail("there are " + std::to_string(found.size()) + " sections called '" + family +
                      "' — say which (\"first " + family + "\", \"last " + family + "\", \"" + family +
                      " 2\"). Markers: " + list);
  }
  const auto count = static_cast<std::int64_t>(found.size());
  // Stays -1 for "chorus 0", a number above the count, or "second to last" with a single match,
  // and the error below follows.
  std::int64_t index = -1;
  if (*ordinal >= 1 && *ordinal <= count) index = *ordinal - 1;
  if (*ordinal == -1) index = count - 1;
  if (*ordinal == -2 && count >= 2) index = count - 2;
  if (index < 0) {
    return util::fail("there are only " + std::to_string(found.size()) + " sections called '" + family +
                      "'. Markers: " + list);
  }
  return found[static_cast<std::size_t>(index)];
}

double section_end(const model::Project& project, const Marker& marker) {
  if (marker.length > 0) return marker.time + marker.length;
  std::optional<double> next;
  for (const Marker& m : project.markers) {
    // Markers within a microsecond of this one do not end its section. The list may be in any
    // order, so the earliest later time is kept.
    if (m.time > marker.time + 1e-6 && (!next || m.time < *next)) next = m.time;
  }
  if (next) return *next;
  // A marker past the song's end gives an empty section, not a negative one.
  return std::max(project.end_time(), marker.time);
}

double bar_time(const model::Project& project, double bar, double beat) {
  const tempo::TempoMap map = tempo::map_of(project);
  // A bar or beat that is not a number gives 0, never an invalid bar index.
  const double w = std::fmax(std::trunc(std::clamp(bar, -1e15, 1e15)), 1.0);
  const double b0 = bar_index_beat(map, w);
  const auto [num, den] = map.sig_at_beat(b0);
  // Bar 17.5, beat 1 in 4/4 gives w = 17 and 0.5 * 4 = 2 beats past the start of bar 17.
  return std::fmax(map.beat_to_sec(b0 + ((beat - 1) + (bar - w) * num) * 4.0 / den), 0.0);
}

BarBeat bar_beat(const model::Project& project, double seconds) {
  const tempo::BarPos p = tempo::map_of(project).bar_beat_at_sec(std::fmax(seconds, 0.0));
  // The map's bar and beat count from 0. Rounding turns a beat such as 2.9999999996 into 3.
  return BarBeat{std::max(static_cast<double>(p.bar) + 1, 1.0), std::round((p.in_bar + 1) * 1e6) / 1e6};
}

double bar_len_at(const model::Project& project, double seconds) {
  const tempo::TempoMap map = tempo::map_of(project);
  const std::int64_t i = map.bar_beat_at_sec(std::fmax(seconds, 0.0)).bar;
  // Subtracts the times of the two bar lines, so a tempo change inside the bar is included.
  return map.beat_to_sec(map.bar_to_beat(i + 1)) - map.beat_to_sec(map.bar_to_beat(i));
}

}  // namespace automation
