#pragma once
// Painter-neutral shape records: the pure timeline computations (grid, ruler, clip
// painting) return these and the toolkit layer draws them, so the geometry can be tested and
// measured without a window. Points, y growing downwards; colours 0xAARRGGBB, straight
// (not premultiplied) alpha.

#include <cstdint>
#include <string>

namespace app::views {

struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float width() const noexcept { return right - left; }
  float height() const noexcept { return bottom - top; }
};

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

constexpr std::uint32_t rgb(std::uint32_t hex) noexcept { return 0xff000000u | hex; }
constexpr std::uint32_t rgba(std::uint32_t hex, std::uint32_t alpha) noexcept { return (alpha << 24) | hex; }

// A straight line `width` points wide.
struct Line {
  Point a;
  Point b;
  std::uint32_t colour = 0;
  float width = 1;
};

// A text anchored at its left edge, vertically centred on `at`.
struct Label {
  Point at;
  std::string text;
  float size = 10.5f;  // points
  std::uint32_t colour = 0;
  bool monospace = true;
};

}  // namespace app::views
