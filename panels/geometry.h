#pragma once
// Points and rectangles in the toolkit's points (window coordinates, y grows downwards). Our
// own small types, so headers of views need not include the toolkit.

namespace panels {

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

// Left, top, right, bottom; an empty rectangle has right <= left or bottom <= top.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float width() const noexcept { return right - left; }
  float height() const noexcept { return bottom - top; }
  Vec2 center() const noexcept { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
  bool contains(Vec2 p) const noexcept { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  bool operator==(const Rect&) const = default;
};

}  // namespace panels
