#pragma once
// The fades of an audio clip as the engine plays them: the outline follows the engine's gain
// law (straight for equal gain, a quarter sine for equal power), reaching full height where
// the fade ends, or stopping at the clip's other edge with the gain the engine has there.
// The part above the outline is shaded. A selected clip also shows its two fade handles.
// User-interface thread, every frame.

#include <vector>

#include "engine/model/clip.h"
#include "ui/view_calc/shapes.h"

namespace app::arrange {

inline constexpr std::uint32_t k_fade_shade = ::app::views::rgba(0x000000, 105);
inline constexpr std::uint32_t k_fade_line = ::app::views::rgba(0xffffff, 170);
inline constexpr std::uint32_t k_fade_handle = ::app::views::rgba(0xffffff, 230);
inline constexpr std::uint32_t k_fade_handle_outline = ::app::views::rgb(0x0a0b0c);

// Gain of a fade at `u`, the fraction of the fade gone by (0 at the silent end, 1 at full
// level), continuous in u: u itself, or sin(u * pi / 2) for an equal-power fade.
double fade_gain(double u, bool power) noexcept;

struct FadeShape {
  std::vector<::app::views::Point> outline;  // from the silent end towards full level
  // The shaded area: a polygon that is star-shaped from its first point (a corner of the
  // clip), so it fills as a fan from that point.
  std::vector<::app::views::Point> shade;
};

struct FadesPicture {
  FadeShape in;   // empty when the clip has no fade-in
  FadeShape out;  // empty when the clip has no fade-out
  bool handles = false;
  ::app::views::Rect handle_in;  // 7 x 7 squares, corner radius 1
  ::app::views::Rect handle_out;
};

// The 25 points of a fade drawn over a clip in the rectangle (x0, y0 top, x1, y1 bottom),
// t = i / 24 across: gain t or 1 - t when straight, sin(t pi/2) or cos(t pi/2) when curved,
// the engine's equal-gain and equal-power laws.
std::vector<::app::views::Point> fade_curve_points(const ::app::views::Rect& rect, bool curved, bool fade_in);

// `zoom` in points per second.
FadesPicture fades_picture(const ::app::views::Rect& clip_rect, const model::Clip& clip, bool selected,
                           float zoom);

}  // namespace app::arrange
