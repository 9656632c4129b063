#pragma once
// Operations on the point list of one lane. Every operation that changes a list ends by
// normalising it: finite values, no negative time, bends in -1..1, ascending time (stable),
// at most two points at one instant (a step). Two times closer than 1e-6 s are one instant.
// No state, no locks; called on the project copy an edit holds.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/model/automation.h"

namespace model {
struct Project;
}

namespace automation {

inline constexpr double k_instant = 1e-6;

void normalize(std::vector<Point>& points);
// The lane's value at `t` (seconds); none for an empty list. Allocates nothing.
std::optional<double> value_at(const std::vector<Point>& points, double t) noexcept;
// A subset of the (time, value) pairs whose straight segments stay within `tolerance` of the
// dropped ones (error measured on the value axis). Iterative, no recursion.
std::vector<std::pair<double, double>> thin(const std::vector<std::pair<double, double>>& pairs,
                                            double tolerance);
void replace_range(std::vector<Point>& points, std::vector<Point> fresh, double start, double end);
void ramp(std::vector<Point>& points, bool from_given, Curve curve, double a, double b, double from,
          double to, double bend, double fallback);
void offset(std::vector<Point>& points, double a, double b, double amount, double fade, double fallback,
            double minimum, double maximum);
void shift_range(std::vector<Point>& points, double start, double end, double delta);
// Removes the device lanes whose device or parameter has gone, on every track and the master.
void prune(model::Project& project);
// The same on the tracks at the given positions only, and on the master when `master`.
void prune(model::Project& project, std::span<const std::size_t> tracks, bool master);

}  // namespace automation
