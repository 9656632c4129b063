#pragma once
// Pictures of the time-based panels (modulation curves, delay repeats) kept per thread between
// frames: a picture is a few filled boxes and polylines, remade only when its key (a hash of
// what shapes it) changes, and repainted from the cache every other frame. Main thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "panels/geometry.h"

namespace app::inspector::space {

using ::panels::Rect;
using ::panels::Vec2;

// The key of a picture: SipHash-1-3 (zero key) over each value's 64 bits, the rectangle's four
// floats and the bypass flag as a 64-bit number.
std::uint64_t graph_key(std::span<const double> values, Rect rect, bool bypass) noexcept;

struct Box {
  Rect rect;
  std::uint32_t color = 0;  // packed toolkit colour
  float rounding = 0;
};
struct Stroke {
  std::vector<Vec2> points;
  std::uint32_t color = 0;
  float width = 1;
};
struct Picture {
  std::uint64_t key = 0;
  std::vector<Box> boxes;
  std::vector<Stroke> strokes;
};

// The cached picture of (device, index) when it was made under `key`, else null.
const Picture* graph_cache_find(std::string_view device, int index, std::uint64_t key);
// An empty picture for (device, index) under `key`, to be filled and then painted; the cache
// keeps at most 64 pictures per thread (the oldest go first).
Picture& graph_cache_store(std::string_view device, int index, std::uint64_t key);
// Paints a picture into the current window: boxes first, then strokes.
void paint_picture(const Picture& picture);

}  // namespace app::inspector::space
