#pragma once
// A lane of automation and a time range on it: the range the automation lanes select and the
// Delete key removes the points of.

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

}  // namespace app::arrange
