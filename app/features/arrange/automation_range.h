#pragma once
// A lane of automation, a time range on it and one of its points: what the automation lanes
// select and the Delete key removes.

#include <cstddef>
#include <string>

namespace app::arrange {

struct LaneRef {
  std::string track;
  std::string key;
  bool operator==(const LaneRef&) const = default;
};

// A time range of one lane, the two times in the order they were made.
struct TimeSelection {
  LaneRef lane;
  double a = 0;
  double b = 0;
  double start() const { return a < b ? a : b; }
  double end() const { return a < b ? b : a; }
};

// One point of a lane, by its index in the lane's points: the point a click selected, which the
// Delete key removes.
struct PointSelection {
  LaneRef lane;
  std::size_t index = 0;
};

}  // namespace app::arrange
