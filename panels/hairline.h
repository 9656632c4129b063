#pragma once
// 1-point lines on whole pixels. The toolkit's AddLine and AddRect add the half pixel that puts
// a 1-point stroke on a pixel centre themselves, so a coordinate handed to them must be whole;
// a fractional one (a half-point middle, a scroll, a zoom, a width split in parts) smears the
// line over two rows or columns at half strength.

#include <cmath>
#include <cstdint>

#include "panels/geometry.h"

struct ImDrawList;

namespace panels {

// The coordinate of a 1-point line on a pixel centre: `v` to the nearest whole number, plus 0.5.
// For paths and polylines, which take their points as they are.
inline float pixel_centre(float v) { return std::round(v) + 0.5f; }
// The coordinate to hand AddLine or AddRect for a 1-point line on one pixel row or column: `v`
// to the nearest whole number, since those calls add the half pixel themselves.
inline float hairline_at(float v) { return std::round(v); }
// A 1-point outline just inside `r` in the packed colour `colour`, on whole pixel rows and
// columns wherever `r` lies, its corners rounded by `radius`.
void hairline_outline(ImDrawList* painter, const Rect& r, std::uint32_t colour, float radius);

}  // namespace panels
