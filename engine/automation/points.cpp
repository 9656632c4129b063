/*
 * Edits and evaluates the breakpoint lists behind automation lanes, and removes lanes whose device
 * or parameter is gone. Range edits share one path: the replacement points are built first, then
 * splice clears the range, appends them and normalises. value_at relies on what normalize leaves,
 * namely finite values in time order with at most two points at one instant, the pair forming a
 * vertical jump. Range bounds are widened by k_instant so that points sitting on an edge are
 * replaced too.
 */
#include "engine/automation/points.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/model/project.h"

namespace automation {

namespace {

bool same_instant(double a, double b) noexcept { return std::abs(a - b) < k_instant; }

Point linear(double t, double v) { return Point{t, v, Curve::linear, 0.0}; }

// Removes the points in lo..hi (both included), appends `fresh` and normalises.
void splice(std::vector<Point>& points, double lo, double hi, std::vector<Point> fresh) {
  std::erase_if(points, [&](const Point& p) { return p.t >= lo && p.t <= hi; });
  points.insert(points.end(), fresh.begin(), fresh.end());
  normalize(points);
}

}  // namespace

void normalize(std::vector<Point>& points) {
  // Non-finite points go first, because a NaN time would break the ordering the sort needs.
  std::erase_if(points, [](const Point& p) { return !std::isfinite(p.t) || !std::isfinite(p.v); });
  for (Point& p : points) {
    p.t = std::max(p.t, 0.0);
    p.bend = std::clamp(p.bend, -1.0, 1.0);
  }
  // Stability matters: two points at one time are a jump, and their order says which value comes
  // first.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) {
    const std::size_t n = out.size();
    // The first and last points at an instant survive: values 1, 2, 3 at one time leave 1 and 3.
    if (n >= 2 && same_instant(out[n - 1].t, p.t) && same_instant(out[n - 2].t, p.t)) {
      out.back() = p;
    } else if (n >= 1 && same_instant(out.back().t, p.t) && std::abs(out.back().v - p.v) < 1e-9) {
      out.back() = p;
    } else {
      out.push_back(p);
    }
  }
  points = std::move(out);
}

std::optional<double> value_at(const std::vector<Point>& points, double t) noexcept {
  if (points.empty()) return std::nullopt;
  if (t <= points.front().t) return points.front().v;
  // upper_bound puts a time on a jump after both points, so the later value applies: (1, 0), (2,
  // 0), (2, 5) gives 5 at 2. The front check above keeps the index from going below zero.
  const auto it =
      std::upper_bound(points.begin(), points.end(), t, [](double x, const Point& p) { return x < p.t; });
  const std::size_t i = static_cast<std::size_t>(it - points.begin()) - 1;
  const Point& p = points[i];
  if (i + 1 == points.size()) return p.v;
  const Point& q = points[i + 1];
  if (p.curve == Curve::hold || !(q.t > p.t)) return p.v;
  double s = (t - p.t) / (q.t - p.t);
  // Near zero bend the formula tends to 0 / 0, so the straight line is used. At bend 1, k is 6 and
  // the midpoint 0.5 becomes about 0.047, a slow start; bend -1 gives about 0.953.
  if (std::abs(p.bend) >= 0.001) {
    const double k = 6.0 * std::clamp(p.bend, -1.0, 1.0);
    s = std::expm1(k * s) / std::expm1(k);
  }
  return p.v + (q.v - p.v) * s;
}

// Keeps the end points, then splits each span at the pair farthest in value from the straight
// line, until the dropped pairs lie within tolerance. Expects ascending times. With tolerance 0.1,
// (0, 0), (1, 1.05), (2, 2) loses its middle pair.
std::vector<std::pair<double, double>> thin(const std::vector<std::pair<double, double>>& pairs,
                                            double tolerance) {
  if (pairs.size() <= 2) return pairs;
  std::vector<bool> keep(pairs.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, pairs.size() - 1}};
  while (!stack.empty()) {
    // A copy, since the top entry is overwritten and the stack may reallocate below.
    const auto [a, b] = stack.back();
    if (b <= a + 1) {
      stack.pop_back();
      continue;
    }
    const auto [ta, va] = pairs[a];
    const auto [tb, vb] = pairs[b];
    double worst = -1.0;
    std::size_t at = a + 1;
    for (std::size_t j = a + 1; j < b; ++j) {
      const auto [tj, vj] = pairs[j];
      const double line = ta < tb ? va + (vb - va) * (tj - ta) / (tb - ta) : va;
      const double err = std::abs(vj - line);
      if (err > worst) {
        worst = err;
        at = j;
      }
    }
    if (worst > tolerance) {
      keep[at] = true;
      stack.back() = {a, at};
      stack.emplace_back(at, b);
    } else {
      stack.pop_back();
    }
  }
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (keep[i]) out.push_back(pairs[i]);
  }
  return out;
}

void replace_range(std::vector<Point>& points, std::vector<Point> fresh, double start, double end) {
  splice(points, start - k_instant, end + k_instant, std::move(fresh));
}

// Old values at both ends are read before the splice, so the lane outside the range can keep its
// shape through jump points. On a lane flat at 0 from 0 to 10, a ramp over 2..4 from 1 to 3 writes
// (2, 0), (2, 1), (4, 3), (4, 0).
void ramp(std::vector<Point>& points, bool from_given, Curve curve, double a, double b, double from,
          double to, double bend, double fallback) {
  const double start = std::max(std::min(a, b), 0.0);
  const double end = std::max(std::max(a, b), 0.0);
  const double before = value_at(points, start).value_or(fallback);
  const double first = from_given ? from : before;
  const double after = value_at(points, end).value_or(fallback);
  const bool more =
      std::any_of(points.begin(), points.end(), [&](const Point& p) { return p.t > end + k_instant; });
  std::vector<Point> fresh;
  if (std::abs(first - before) > 1e-9) fresh.push_back(linear(start, before));
  fresh.push_back(Point{start, first, curve, bend});
  fresh.push_back(linear(end, to));
  // With nothing later in the lane there is no shape to return to, so the ramp's last value holds
  // on.
  if (more && std::abs(after - to) > 1e-9) fresh.push_back(linear(end, after));
  splice(points, start - k_instant, end + k_instant, std::move(fresh));
}

void offset(std::vector<Point>& points, double a, double b, double amount, double fade, double fallback,
            double minimum, double maximum) {
  const double start = std::max(std::min(a, b), 0.0);
  const double end = std::max(std::max(a, b), 0.0);
  // Limits the fade to half the range, but not below 0.001: 0.5 asked on 2..2.4 becomes 0.2,
  // spanning 1.8 to 2.6.
  fade = std::min(std::max(fade, 0.0), std::max((end - start) / 2.0, 0.001));
  const double fade_in = std::max(start - fade, 0.0);
  auto at = [&](double t) { return value_at(points, t).value_or(fallback); };
  auto raised = [&](double v) { return std::clamp(v + amount, minimum, maximum); };

  std::vector<Point> fresh;
  if (fade_in < start - k_instant) {
    fresh.push_back(linear(fade_in, at(fade_in)));
    fresh.push_back(linear(start, raised(at(start))));
  } else {
    fresh.push_back(linear(fade_in, raised(at(fade_in))));
  }
  for (const Point& p : points) {
    if (p.t > start + k_instant && p.t < end - k_instant)
      fresh.push_back(Point{p.t, raised(p.v), p.curve, p.bend});
  }
  fresh.push_back(linear(end, raised(at(end))));
  fresh.push_back(linear(end + fade, at(end + fade)));

  // A held section before the range stays held into it.
  const Point* held = nullptr;
  for (const Point& p : points) {
    if (p.t <= start) held = &p;
  }
  if (held != nullptr) {
    for (Point& p : fresh) {
      if (std::abs(p.t - start) <= k_instant) {
        p.curve = held->curve;
        break;
      }
    }
  }
  splice(points, fade_in - k_instant, end + fade + k_instant, std::move(fresh));
}

void shift_range(std::vector<Point>& points, double start, double end, double delta) {
  if (std::abs(delta) < k_instant) return;
  const double lo = start - k_instant;
  const double hi = end + k_instant;
  std::vector<Point> moved;
  for (const Point& p : points) {
    if (p.t >= lo && p.t <= hi) moved.push_back(Point{std::max(p.t + delta, 0.0), p.v, p.curve, p.bend});
  }
  if (moved.empty()) return;
  // The source is cleared before the destination, and points already there are replaced: shifting
  // 1..2 by 3 in a lane with points at 1, 2, 3 and 5 leaves 3, 4 and 5.
  std::erase_if(points, [&](const Point& p) { return p.t >= lo && p.t <= hi; });
  splice(points, start + delta - k_instant, end + delta + k_instant, std::move(moved));
}

namespace {

// Drops the lanes of `target` (`track`, or the master for null) whose device or parameter has
// gone.
void prune_target(model::Project& project, model::Track* track, std::string_view target) {
  Automation& a = track != nullptr ? track->automation : project.master.automation;
  std::set<std::string, std::less<>> dead;
  for (const Lane& l : a.lanes) {
    // describe_on finds nothing when the device or row is gone; for an external plugin the device
    // alone decides.
    if (l.param.size() > 2 && l.param.starts_with("fx:") && !describe_on(project, track, target, l.param)) {
      dead.insert(l.param);
    }
  }
  if (dead.empty()) return;
  std::erase_if(a.lanes, [&](const Lane& l) { return dead.contains(l.param); });
}

}  // namespace

void prune(model::Project& project) {
  std::vector<std::size_t> all(project.tracks.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  prune(project, all, true);
}

void prune(model::Project& project, std::span<const std::size_t> tracks, bool master) {
  if (master) prune_target(project, nullptr, "master");
  for (const std::size_t i : tracks) {
    // Only device lanes can go stale; a track without any needs no look.
    if (i >= project.tracks.size()) continue;
    model::Track& track = project.tracks[i];
    const auto& lanes = track.automation.lanes;
    if (std::none_of(lanes.begin(), lanes.end(), [](const Lane& l) { return l.param.starts_with("fx:"); }))
      continue;
    prune_target(project, &track, track.id);
  }
}

}  // namespace automation
