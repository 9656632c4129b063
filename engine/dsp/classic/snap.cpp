#include "engine/dsp/classic/snap.h"

#include <cmath>
#include <initializer_list>

namespace dsp::classic {
namespace {

double nearest_step(double value, std::initializer_list<double> steps) noexcept {
  // Floored in 64 bits (a NaN too): narrowed to a float, a value just past the midpoint of
  // two steps could round back over it.
  const double v = value >= 1e-6 ? value : 1e-6;
  double best = *steps.begin();
  double best_distance = std::fabs(std::log(v / best));
  for (double step : steps) {
    const double distance = std::fabs(std::log(v / step));
    if (distance < best_distance) {  // steps ascend, so a tie keeps the smaller one
      best = step;
      best_distance = distance;
    }
  }
  return std::round(best * 10000.0) / 10000.0;
}

double switch_value(double value) noexcept { return value >= 0.5 ? 1.0 : 0.0; }

}  // namespace

double snap(std::string_view type, std::string_view param, double value) noexcept {
  if (type == "buscomp") {
    if (param == "ratio") return nearest_step(value, {2, 4, 10});
    if (param == "attack_ms") return nearest_step(value, {0.1, 0.3, 1, 3, 10, 30});
    if (param == "release_s") return nearest_step(value, {0.1, 0.3, 0.6, 1.2});
    if (param == "auto_release") return switch_value(value);
  } else if (type == "fet") {
    if (param == "ratio") return nearest_step(value, {4, 8, 12, 20});
    if (param == "all") return switch_value(value);
  } else if (type == "opto") {
    if (param == "limit") return switch_value(value);
  } else if (type == "clipper") {
    if (param == "delta") return switch_value(value);
  }
  return value;
}

}  // namespace dsp::classic
