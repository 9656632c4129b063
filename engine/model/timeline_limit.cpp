/*
 * Walks a project's clips, automation points and markers and hands each position past the limit to
 * a callback. The yes/no checks only note that the callback ran. The refusal of an edit compares
 * two walks: what the project held past the limit before is collected first, then the first
 * position found afterwards that has no equal in that list becomes the sentence. Nothing is
 * changed and no state is kept between calls.
 */
#include "engine/model/timeline_limit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/project.h"

namespace model {
namespace {

// Negated so that NaN and both infinities count as past. Exactly 86400 is still within, and so is
// any finite negative time.
bool past_limit(double t) { return !(std::isfinite(t) && t <= k_timeline_seconds); }

enum class Edge { start, end, at };

// One position past the limit: what holds it and where.
struct PastPosition {
  std::string key;   // "clip:<id>", "marker:<id>", "lane:<track id or master>:<param>"
  std::string what;  // "clip 'Verse'"
  Edge edge = Edge::at;
  double at = 0.0;
};

// NaN never equals itself, so two NaN positions are matched explicitly; without that, one read
// from a file would look new after every edit. `what` is not compared, so renaming a clip does not
// turn its old position into a new one.
bool same_place(const PastPosition& a, const PastPosition& b) {
  const bool same_at = a.at == b.at || (std::isnan(a.at) && std::isnan(b.at));
  return same_at && a.edge == b.edge && a.key == b.key;
}

// Calls `found` with every position of `p` past the limit, in document order; of the tracks
// only those `in` takes.
template <class Found, class In>
void each_past_position(const Project& p, Found&& found, In&& in) {
  const auto lanes = [&](const automation::Automation& a, std::string_view owner_id,
                         const std::string& owner) {
    for (const automation::Lane& lane : a.lanes)
      for (const automation::Point& point : lane.points)
        if (past_limit(point.t))
          found(PastPosition{"lane:" + std::string(owner_id) + ":" + lane.param,
                             "an automation point of " + owner, Edge::at, point.t});
  };
  for (std::size_t i = 0; i < p.tracks.size(); ++i) {
    if (!in(i)) continue;
    const Track& t = p.tracks[i];
    for (const Clip& c : t.clips) {
      if (past_limit(c.start))
        found(PastPosition{"clip:" + c.id, "clip '" + c.name + "'", Edge::start, c.start});
      // A clip from 86000 s lasting 1000 s passes the start test and is reported for its end,
      // 87000 s, alone.
      const double end = c.start + c.length;
      if (past_limit(end)) found(PastPosition{"clip:" + c.id, "clip '" + c.name + "'", Edge::end, end});
    }
    lanes(t.automation, t.id, "'" + t.name + "'");
  }
  // The master's lanes and the markers are walked whatever `in` takes.
  lanes(p.master.automation, "master", "the master");
  for (const automation::Marker& m : p.markers) {
    if (past_limit(m.time))
      found(PastPosition{"marker:" + m.id, "marker '" + m.name + "'", Edge::at, m.time});
    const double end = m.time + m.length;
    if (m.length > 0 && past_limit(end))
      found(PastPosition{"marker:" + m.id, "marker '" + m.name + "'", Edge::end, end});
  }
}

template <class Found>
void each_past_position(const Project& p, Found&& found) {
  each_past_position(p, std::forward<Found>(found), [](std::size_t) { return true; });
}

std::string seconds_text(double t) {
  if (!std::isfinite(t)) return "a time that is not a number of seconds";
  return fmt::format("{:.10g} s", t);
}

std::string refusal_text(std::string_view what, const char* verb, double at) {
  return std::string(what) + " would " + verb + " " + seconds_text(at) +
         ": clips, markers and automation points lie within the first 24 hours (86,400 s) of the timeline";
}

}  // namespace

bool reaches_past_timeline(const Project& project) {
  bool any = false;
  each_past_position(project, [&](const PastPosition&) { any = true; });
  return any;
}

bool reaches_past_timeline(const Project& project, std::span<const std::size_t> tracks) {
  bool any = false;
  each_past_position(
      project, [&](const PastPosition&) { any = true; },
      [&](std::size_t i) { return std::find(tracks.begin(), tracks.end(), i) != tracks.end(); });
  return any;
}

std::optional<std::string> past_timeline_refusal(const Project& after, const Project& before) {
  std::vector<PastPosition> kept;
  each_past_position(before, [&](PastPosition p) { kept.push_back(std::move(p)); });
  std::optional<std::string> refusal;
  each_past_position(after, [&](const PastPosition& p) {
    // The walk cannot be stopped from here, so once a refusal is set the remaining calls return at
    // once and the first one stands.
    if (refusal) return;
    for (const PastPosition& k : kept)
      if (same_place(k, p)) return;
    const char* verb = p.edge == Edge::start ? "start at" : p.edge == Edge::end ? "end at" : "lie at";
    refusal = refusal_text(p.what, verb, p.at);
  });
  return refusal;
}

std::optional<std::string> clip_refusal(std::string_view name, double start, double end) {
  const std::string what = "clip '" + std::string(name) + "'";
  if (past_limit(start)) return refusal_text(what, "start at", start);
  if (past_limit(end)) return refusal_text(what, "end at", end);
  return std::nullopt;
}

}  // namespace model
