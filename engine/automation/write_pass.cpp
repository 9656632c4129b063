/*
 * Builds a lane afresh from the pass's untouched prior points, so repeated calls do not pile up
 * changes. Old points before the pass come first, then an anchor holding the old value, the
 * recorded values, an ending chosen by kind, and the old points after it. The closing normalize
 * call puts the result in list order.
 */
#include "engine/automation/write_pass.h"

#include <algorithm>

#include "engine/automation/points.h"

namespace automation {

using automation::Curve;
using automation::Point;

std::vector<Point> pass_points(const Pass& pass, PassEnd kind, double end) {
  const double last_value = pass.values.empty() ? pass.fallback : pass.values.back().second;
  // Continuous lanes get 20 ms to slide from the old value to the first recorded one; stepped
  // lanes jump at the start.
  const double t0 = pass.stepped ? pass.start : std::max(pass.start - 0.02, 0.0);
  const Curve curve = pass.stepped ? Curve::hold : Curve::linear;
  auto old_at = [&](double t) { return automation::value_at(pass.prior, t).value_or(pass.fallback); };

  std::vector<Point> out;
  for (const Point& p : pass.prior) {
    if (p.t < t0 - automation::k_instant) out.push_back(p);
  }
  if (t0 < pass.start - automation::k_instant || pass.stepped) out.push_back(Point{t0, old_at(t0), curve, 0});
  if (pass.stepped) {
    for (const auto& [t, v] : pass.values) out.push_back(Point{t, v, Curve::hold, 0});
  } else {
    for (const auto& [t, v] : automation::thin(pass.values, pass.tolerance)) {
      out.push_back(Point{t, v, Curve::linear, 0});
    }
  }
  // The ending never falls before the latest sample.
  double e = std::max(end, pass.last);
  switch (kind) {
    case PassEnd::recording:
      e += 0.6;
      out.push_back(Point{e, last_value, curve, 0});
      break;
    case PassEnd::touch_released:
      out.push_back(Point{e, last_value, curve, 0});
      // A stepped lane gets both points at one instant, a step; others glide back over 0.25 s.
      if (!pass.stepped) e += 0.25;
      out.push_back(Point{e, old_at(e), curve, 0});
      break;
    case PassEnd::over: {
      out.push_back(Point{e, last_value, curve, 0});
      const bool later =
          std::any_of(pass.prior.begin(), pass.prior.end(), [&](const Point& p) { return p.t > e + 0.02; });
      if (later) {
        if (!pass.stepped) e += 0.02;
        out.push_back(Point{e, old_at(e), curve, 0});
      }
      break;
    }
  }
  // The old segment's shape carries on to the next old point.
  const Point* shape = nullptr;
  for (const Point& p : pass.prior) {
    if (p.t <= e) shape = &p;
  }
  if (shape != nullptr) {
    out.back().bend = shape->bend;
    out.back().curve = shape->curve;
  }
  for (const Point& p : pass.prior) {
    if (p.t > e + automation::k_instant) out.push_back(p);
  }
  automation::normalize(out);
  return out;
}

}  // namespace automation
