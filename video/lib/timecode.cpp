/*
 * Converts frame counts to timecode text and back, and builds on that to map timeline times to a
 * video's timecode. Both directions count at the rounded whole rate; in drop-frame counting one
 * adds the skipped labels and the other takes them out again. Placement shifts by its start time
 * and by the frame count of its first timecode.
 */
#include "video/lib/timecode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace video::timecode {

namespace {

// Added before flooring, so a product that rounding left at 61.9999999999 still counts as frame
// 62.
constexpr double k_frame_slack = 0.000001;

// Frame labels skipped at each minute that does not divide by ten.
std::int64_t dropped_labels(std::uint32_t nominal) { return std::max<std::int64_t>(nominal / 15, 1); }

bool is_space_byte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading and trailing white space, the ASCII kinds plus the UTF-8 forms of U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t unicode_space_at(std::string_view s, std::size_t at) {
  // Reads past the end give 0, which matches no space, so a sequence cut short is not taken for
  // white space.
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (is_space_byte(b(at))) return 1;
  if (b(at) == 0xC2 && (b(at + 1) == 0x85 || b(at + 1) == 0xA0)) return 2;
  if (b(at) == 0xE1 && b(at + 1) == 0x9A && b(at + 2) == 0x80) return 3;
  if (b(at) == 0xE2 && b(at + 1) == 0x80 &&
      ((b(at + 2) >= 0x80 && b(at + 2) <= 0x8A) || b(at + 2) == 0xA8 || b(at + 2) == 0xA9 ||
       b(at + 2) == 0xAF))
    return 3;
  if (b(at) == 0xE2 && b(at + 1) == 0x81 && b(at + 2) == 0x9F) return 3;
  if (b(at) == 0xE3 && b(at + 1) == 0x80 && b(at + 2) == 0x80) return 3;
  return 0;
}

std::size_t unicode_space_before(std::string_view s, std::size_t end) {
  for (std::size_t width = 1; width <= 3 && width <= end; ++width) {
    // The match must span exactly the tried width, so that it stops at the end: for C2 A0, width 1
    // sees only A0 and fails, width 2 matches.
    if (unicode_space_at(s, end - width) == width) return width;
  }
  return 0;
}

std::string_view trim_unicode(std::string_view s) {
  while (!s.empty()) {
    const std::size_t w = unicode_space_at(s, 0);
    if (w == 0) break;
    s.remove_prefix(w);
  }
  while (!s.empty()) {
    const std::size_t w = unicode_space_before(s, s.size());
    if (w == 0) break;
    s.remove_suffix(w);
  }
  return s;
}

}  // namespace

std::uint32_t nominal_rate(double fps) {
  if (!(fps >= 0.0)) return 1;
  const double rounded = std::round(fps);
  // Converting a double beyond the integer's range is undefined, so huge and infinite rates stop
  // at the maximum.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(rounded), 1);
}

bool is_drop_frame_rate(double fps) {
  return std::abs(fps - 30000.0 / 1001.0) < 0.01 || std::abs(fps - 60000.0 / 1001.0) < 0.01;
}

std::string fps_text(double fps) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(fps) ? std::round(fps * 1000.0) / 1000.0 : 0.0);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string frames_to_tc(std::int64_t frames, bool drop_frame, double fps) {
  const std::int64_t n = nominal_rate(fps);
  const bool negative = frames < 0;
  // Unsigned so that the most negative count has an absolute value.
  std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(frames) : static_cast<std::uint64_t>(frames);
  const bool drop = drop_frame && is_drop_frame_rate(fps);
  if (drop) {
    const std::uint64_t d = static_cast<std::uint64_t>(dropped_labels(static_cast<std::uint32_t>(n)));
    // Ten minutes hold nine skips: at 29.97 block is 18000 - 18 = 17982 real frames and minute is
    // 1800 - 2 = 1798.
    const std::uint64_t block = 600 * static_cast<std::uint64_t>(n) - 9 * d;
    const std::uint64_t minute = 60 * static_cast<std::uint64_t>(n) - d;
    const std::uint64_t k = a / block, r = a % block;
    a += 9 * d * k;
    // The first minute of a block keeps all its labels, so it is d frames longer than the others.
    // Frame 1799 gives 1797 / 1798 = 0 and stays 00:00:59;29; frame 1800 gives 1, becomes 1802 and
    // reads 00:01:00;02. The test keeps the unsigned r - d from wrapping when r is below d.
    if (r >= d) a += d * ((r - d) / minute);
  }
  const std::uint64_t ff = a % static_cast<std::uint64_t>(n), s = a / static_cast<std::uint64_t>(n);
  char text[96];
  std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu%c%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(s / 3600), static_cast<unsigned long long>((s / 60) % 60),
                static_cast<unsigned long long>(s % 60), drop ? ';' : ':',
                static_cast<unsigned long long>(ff));
  return text;
}

std::optional<std::int64_t> tc_to_frames(std::string_view text, double fps) {
  std::string_view s = trim_unicode(text);
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const bool drop_notation = s.find(';') != std::string_view::npos;

  std::vector<std::uint64_t> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t cut = s.find_first_of(":;.", from);
    const std::string_view field =
        s.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
    // Turns away empty text, a lone minus, doubled or trailing separators and a fifth field.
    if (field.empty() || fields.size() == 4) return std::nullopt;
    for (char c : field)
      if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    fields.push_back(value);
    if (cut == std::string_view::npos) break;
    from = cut + 1;
  }
  std::uint64_t part[4] = {0, 0, 0, 0};  // frames, seconds, minutes, hours
  // Filled from the right, so "1:12" is 1 second and 12 frames, and missing fields stay 0.
  for (std::size_t i = 0; i < fields.size(); ++i) part[i] = fields[fields.size() - 1 - i];
  const std::uint32_t n = nominal_rate(fps);
  if (part[2] > 59 || part[1] > 59 || part[0] >= n) return std::nullopt;

  // Hours beyond what a frame count can hold are not a time.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 3600 / n / 2;
  // The halved limit leaves room for the minutes, seconds and frames, so the sums below cannot
  // overflow.
  if (part[3] > limit) return std::nullopt;
  const std::int64_t minutes = static_cast<std::int64_t>(60 * part[3] + part[2]);
  const std::int64_t seconds = static_cast<std::int64_t>(part[1]);
  std::int64_t frames = static_cast<std::int64_t>(part[0]);
  std::int64_t count = 0;
  if (drop_notation && is_drop_frame_rate(fps)) {
    const std::int64_t d = dropped_labels(n);
    // A skipped label is read as the first one that exists: 00:01:00;00 becomes 00:01:00;02, which
    // gives 1800 - 2 + 2 = frame 1800.
    if (part[2] % 10 != 0 && seconds == 0 && frames < d) frames = d;
    count = std::int64_t{n} * (60 * minutes + seconds) - d * (minutes - minutes / 10) + frames;
  } else {
    count = std::int64_t{n} * (60 * minutes + seconds) + frames;
  }
  return negative ? -count : count;
}

std::int64_t Placement::first_frame() const {
  return static_cast<std::int64_t>(std::floor(fps * tc_start + k_frame_slack));
}

std::string Placement::timecode(double t) const {
  // With start 10, 25 fps and tc_start 3600, t = 12.5 gives floor(62.5) = 62, and 90000 + 62 reads
  // 01:00:02:12.
  const double offset = std::floor(fps * (t - start) + k_frame_slack);
  const double bound = 9.0e18;
  const auto frames =
      std::isfinite(offset) ? static_cast<std::int64_t>(std::clamp(offset, -bound, bound)) : 0;
  return frames_to_tc(first_frame() + frames, drop_frame, fps);
}

std::optional<double> Placement::timeline_of_tc(std::string_view text) const {
  const auto count = tc_to_frames(text, fps);
  if (!count) return std::nullopt;
  // Gives the moment the frame begins: with the same settings 01:00:02:12 returns 10 + 62 / 25 =
  // 12.48, not 12.5.
  return start + static_cast<double>(*count - first_frame()) / fps;
}

}  // namespace video::timecode
