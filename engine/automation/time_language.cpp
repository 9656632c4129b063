#include "engine/automation/time_language.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

// Seconds-only readings until the full language arrives: a number of seconds with an
// optional "s" or "ms", the words start and end, and sections by marker id or name.

namespace automation {

namespace {

std::optional<double> number(std::string_view s) {
  s = util::trim_ascii(s);
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

double song_end(const model::Project& project) {
  double end = 0;
  for (const auto& t : project.tracks) {
    for (const auto& c : t.clips) end = std::max(end, c.start + c.length);
  }
  return end;
}

double beat_seconds(const model::Project& project) { return 60.0 / std::max(project.bpm, 1.0); }

double bar_seconds(const model::Project& project) {
  return beat_seconds(project) * 4.0 * project.time_sig.first / std::max(project.time_sig.second, 1u);
}

}  // namespace

util::Result<double> parse_time(const model::Project& project, std::string_view text) {
  const std::string q = util::unicode_lower(util::trim_ascii(text));
  if (q == "start") return 0.0;
  if (q == "end") return song_end(project);
  if (q.ends_with("ms")) {
    if (auto v = number(std::string_view(q).substr(0, q.size() - 2))) return std::max(*v / 1000.0, 0.0);
  }
  if (q.ends_with("s")) {
    if (auto v = number(std::string_view(q).substr(0, q.size() - 1))) return std::max(*v, 0.0);
  }
  auto marker = find_section(project, text);
  if (marker) return marker->time;
  return util::fail("cannot read the time '" + std::string(text) + "': " + marker.error());
}

util::Result<double> duration_from(const model::Project& project, double at, std::string_view text) {
  (void)at;
  std::string s(util::trim_ascii(text));
  const std::size_t letter = s.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const auto n = number(s.substr(0, letter));
  if (!n)
    return util::fail("cannot read the length '" + std::string(text) +
                      "' — use e.g. \"8 bars\", \"2 beats\", \"1.5s\"");
  const std::string unit =
      letter == std::string::npos ? "" : util::ascii_lower(util::trim_ascii(s.substr(letter)));
  if (unit.empty() || unit == "s" || unit == "sec" || unit == "secs" || unit == "second" || unit == "seconds")
    return *n;
  if (unit == "ms") return *n / 1000.0;
  if (unit == "beat" || unit == "beats")
    return *n * beat_seconds(project) * 4.0 / std::max(project.time_sig.second, 1u);
  if (unit == "bar" || unit == "bars") return *n * bar_seconds(project);
  return util::fail("unknown length unit '" + unit + "' — use bars, beats, s or ms");
}

util::Result<Marker> find_section(const model::Project& project, std::string_view text) {
  if (project.markers.empty()) {
    return util::fail(
        std::string("the project has no markers yet — add them with marker_add, or run sections_suggest "
                    "to find the sections from the arrangement"));
  }
  for (const auto& m : project.markers) {
    if (m.id == text) return m;
  }
  const std::string q = util::unicode_lower(util::trim_ascii(text));
  for (const auto& m : project.markers) {
    if (util::unicode_lower(m.name) == q) return m;
  }
  return util::fail("no section called '" + std::string(text) + "'");
}

double section_end(const model::Project& project, const Marker& marker) {
  if (marker.length > 0) return marker.time + marker.length;
  double next = INFINITY;
  for (const auto& m : project.markers) {
    if (m.time > marker.time + 1e-6) next = std::min(next, m.time);
  }
  return std::isfinite(next) ? next : std::max(song_end(project), marker.time);
}

double bar_time(const model::Project& project, double bar, double beat) {
  return std::max(((std::max(bar, 1.0) - 1) * bar_seconds(project)) + (beat - 1) * beat_seconds(project),
                  0.0);
}

BarBeat bar_beat(const model::Project& project, double seconds) {
  const double bars = std::max(seconds, 0.0) / bar_seconds(project);
  const double whole = std::floor(bars);
  const double beats = (bars - whole) * project.time_sig.first;
  return BarBeat{whole + 1, std::round((beats + 1) * 1e6) / 1e6};
}

double bar_len_at(const model::Project& project, double seconds) {
  (void)seconds;
  return bar_seconds(project);
}

}  // namespace automation
