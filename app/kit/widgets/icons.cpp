/*
 * Draws the kit's icons as vector shapes through ImGui. paint_icon uses the icon's number as an
 * index into k_icon_rows, builds an IconPen for the caller's box and colour and runs that row's
 * function, which gives its points in units around the box's centre; the pen turns them into
 * screen points. The device marks go to paint_mark_picture instead, with mark_emblem as the
 * fallback for one of them. The lookup functions at the end turn names, kind words and type ids
 * into icons. The table has to follow the enum's order, which is checked at compile time.
 */
#include "app/kit/widgets/icons.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/widgets.h"

namespace app::widgets {

namespace {

namespace theme = panels::theme;
using theme::Color;

constexpr float k_pi = 3.14159265358979f;
constexpr float deg(float d) { return d * k_pi / 180.0f; }

// A position in icon units from the box's centre, x to the right and y downward; some icons also
// use it as a plain pair of numbers.
struct P {
  float x, y;
};

// The shapes of one icon in a box: points in icon units, drawn in one colour.
class IconPen {
 public:
  IconPen(ImDrawList* painter, const panels::Rect& box, Color color)
      : p_(painter),
        frame_(box),
        tint_(color),
        s_(icon_scale(box)),
        color_(col(color)),
        dim_(col(dimmed(color))) {
    // A zero stroke switches off polylines, boxes and rings; the filled shapes do not look at it.
    if (color.a == 0) s_.stroke = 0;
  }

  // What the marks drawn as pictures need: the painter, the caller's box and colour.
  ImDrawList* painter() const { return p_; }
  const panels::Rect& frame() const { return frame_; }
  Color color() const { return tint_; }

  // In a 40 by 30 box at the origin the centre is (20, 15) and the unit 1.5, so (2, -4) lands on
  // (23, 9).
  ImVec2 at(P q) const { return ImVec2(s_.center.x + q.x * s_.unit, s_.center.y + q.y * s_.unit); }
  float unit() const { return s_.unit; }

  void line(std::initializer_list<P> pts) { polyline(std::vector<P>(pts), false); }
  // Strokes drawn `times` times over, widest and faintest first, to give them a glow.
  void glow(int times, const std::function<void()>& strokes) {
    // The passes overwrite the stroke and colour that the drawing methods read, so both are put
    // back at the end. With times = 3, stroke 1.5 and alpha 255 the passes are 4.5 wide at alpha
    // 85, 3 at 127 and 1.5 at 255. The narrow bright line comes last and lies on top. Fills in the
    // dimmed colour are not affected.
    const IconScale kept = s_;
    const ImU32 colour = color_;
    for (int i = times; i >= 1; --i) {
      s_.stroke = kept.stroke * static_cast<float>(i);
      color_ = col(tint_, tint_.a / i);
      strokes();
    }
    s_ = kept;
    color_ = colour;
  }
  void outline(std::initializer_list<P> pts) { polyline(std::vector<P>(pts), true); }
  void polyline(const std::vector<P>& pts, bool closed) {
    std::vector<ImVec2> v;
    v.reserve(pts.size());
    for (const P& q : pts) v.push_back(at(q));
    if (s_.stroke > 0)
      p_->AddPolyline(v.data(), static_cast<int>(v.size()), color_, closed ? ImDrawFlags_Closed : 0,
                      s_.stroke);
  }
  void fill(std::initializer_list<P> pts) {
    std::vector<ImVec2> v;
    for (const P& q : pts) v.push_back(at(q));
    // The toolkit's smoothed edge lies outside the shape for one winding only: give it that
    // one, so a shape and its mirror image are drawn alike.
    float area = 0;
    // Twice the signed area, positive for a shape that runs clockwise on screen. In icon units the
    // play triangle sums to 104.5 and keeps its order; the to-start triangle, which points the
    // other way, sums to -80 and is reversed.
    for (std::size_t i = 0; i < v.size(); ++i) {
      const ImVec2& a = v[i];
      const ImVec2& b = v[(i + 1) % v.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(v.begin(), v.end());
    // This call takes convex shapes, so an icon with a concave shape has to pass it in convex
    // pieces.
    p_->AddConvexPolyFilled(v.data(), static_cast<int>(v.size()), color_);
  }
  void box(P a, P b, float r) {
    if (s_.stroke > 0) p_->AddRect(at(a), at(b), color_, radius(r), 0, s_.stroke);
  }
  void solid(P a, P b, float r, bool dim = false) {
    p_->AddRectFilled(at(a), at(b), dim ? dim_ : color_, radius(r));
  }
  void solid_points(P a, P b, float points, bool dim) {
    // The corner radius here is in screen points and does not grow with the icon, unlike the one
    // solid takes.
    p_->AddRectFilled(at(a), at(b), dim ? dim_ : color_, points);
  }
  void arc(P c, float r, float from, float to) {
    // About four segments per radian and at least three: the loop icon's sweep of 4.712 gives
    // 18.85, so 19 segments and 20 points. Angles grow clockwise on screen because y points down,
    // and a `to` below `from` sweeps the other way.
    const int n = std::max(static_cast<int>(std::ceil(4.0f * std::fabs(to - from))), 3);
    std::vector<P> pts;
    for (int i = 0; i <= n; ++i) {
      const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
      pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    polyline(pts, false);
  }
  void ring(P c, float r) {
    // A segment count of 0 leaves the choice to ImGui, which picks it from the radius.
    if (s_.stroke > 0) p_->AddCircle(at(c), r * s_.unit, color_, 0, s_.stroke);
  }
  void dot(P c, float r) { p_->AddCircleFilled(at(c), r * s_.unit, color_); }

 private:
  // Red, green and blue at 35 %, rounded; the alpha kept.
  static Color dimmed(Color c) { return theme::darken(c, 0.65f); }
  // Rounded to whole points: a radius of 0.5 becomes 1 at unit 1 but 0, a square corner, at unit
  // 0.75.
  float radius(float r) const { return std::min(std::round(r * s_.unit), 255.0f); }

  ImDrawList* p_;
  // The caller's box and colour are kept unchanged: the marks need the box itself, and glow works
  // out each pass's alpha from this colour while color_ changes.
  panels::Rect frame_;
  Color tint_;
  IconScale s_;
  ImU32 color_, dim_;
};

void search_glass(IconPen& d) {
  d.ring({-1.2f, -1.2f}, 4.3f);
  d.line({{2, 2}, {6, 6}});
}

void folder(IconPen& d) {
  d.outline({{-6.5f, -4.5f}, {-2, -4.5f}, {-0.5f, -2.5f}, {6.5f, -2.5f}, {6.5f, 5}, {-6.5f, 5}});
}

void keys(IconPen& d) {
  d.box({-6.5f, -5}, {6.5f, 5}, 1);
  d.line({{-2.2f, -5}, {-2.2f, 5}});
  d.line({{2.2f, -5}, {2.2f, 5}});
  // The two solid keys are centred on the dividers at -2.2 and 2.2 and cover their upper part.
  d.solid({-3.4f, -5}, {-1, 0.5f}, 0);
  d.solid({1, -5}, {3.4f, 0.5f}, 0);
}

void grid(IconPen& d) {
  // Left and right edges of the columns, then top and bottom edges of the rows; `lit` picks the
  // full or the dimmed colour for each cell.
  constexpr float cols[4][2] = {{-6.2f, -3.8f}, {-2.8f, -0.4f}, {0.6f, 3}, {4, 6.4f}};
  constexpr float rows[3][2] = {{-5, -2.4f}, {-1.4f, 1.2f}, {2.2f, 4.8f}};
  constexpr bool lit[3][4] = {
      {true, false, false, true}, {false, true, false, false}, {true, false, true, true}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const P a{cols[c][0], rows[r][0]}, b{cols[c][1], rows[r][1]};
      if (lit[r][c])
        d.solid(a, b, 0.5f);
      else
        d.solid_points(a, b, 1, true);
    }
}

void sparkle(IconPen& d) {
  // A four-pointed star is concave, so each of the two is made of a tall and a wide rhombus laid
  // across each other.
  d.fill({{-1.5f, -5}, {0.04f, 0.5f}, {-1.5f, 6}, {-3.04f, 0.5f}});
  d.fill({{-7, 0.5f}, {-1.5f, -1.04f}, {4, 0.5f}, {-1.5f, 2.04f}});
  d.fill({{4.5f, -7.1f}, {5.228f, -4.5f}, {4.5f, -1.9f}, {3.772f, -4.5f}});
  d.fill({{1.9f, -4.5f}, {4.5f, -5.228f}, {7.1f, -4.5f}, {4.5f, -3.772f}});
}

// Outer and inner corners in turn, clockwise from the top: the outer ones lie 6.5 units and the
// inner ones 2.9 from (0, 0.5), the point star_icon fans its triangles from.
constexpr P k_star[10] = {
    {0, -6},   {1.705f, -1.846f}, {6.182f, -1.509f}, {2.758f, 1.396f},   {3.821f, 5.759f},
    {0, 3.4f}, {-3.821f, 5.759f}, {-2.758f, 1.396f}, {-6.182f, -1.509f}, {-1.705f, -1.846f}};

// A device mark without its picture (a frame without the window's renderer): a ring with a
// flame in it, each stroke glowing.
void mark_emblem(IconPen& d) {
  d.glow(3, [&d] {
    d.ring({0, 0}, 6.5f);
    d.line({{0, 4}, {-2.5f, 1}, {0, -4.5f}, {2.5f, 1}, {0, 4}});
  });
}

void play_icon(IconPen& d) { d.fill({{-4, -5.5f}, {5.5f, 0}, {-4, 5.5f}}); }

void stop_icon(IconPen& d) { d.solid({-4.5f, -4.5f}, {4.5f, 4.5f}, 1); }

void record_icon(IconPen& d) { d.dot({0, 0}, 5); }

void to_start_icon(IconPen& d) {
  d.solid({-5.5f, -5}, {-3.5f, 5}, 0);
  d.fill({{5, -5}, {-3, 0}, {5, 5}});
}

void loop_icon(IconPen& d) {
  // Runs clockwise from -27 to 243 degrees, which leaves a quarter open at the upper right for the
  // arrowhead.
  d.arc({0, 0}, 5, -0.4712389f, 4.2411504f);
  d.fill({{1.2f, -7.6f}, {5.4f, -4.6f}, {0.6f, -2.6f}});
}

void metronome_icon(IconPen& d) {
  d.outline({{-2.5f, -6}, {2.5f, -6}, {5.5f, 6}, {-5.5f, 6}});
  d.line({{0, 4}, {4.5f, -5}});
}

void undo_icon(IconPen& d) {
  // The arc starts at the top of its circle, (0.5, -3), where the arrow's shaft begins, and runs
  // down the right side.
  d.arc({0.5f, 1.5f}, 4.5f, deg(-90), deg(108));
  d.line({{0.5f, -3}, {-5, -3}});
  d.fill({{-6.5f, -3}, {-2.5f, -6.2f}, {-2.5f, 0.2f}});
}

void redo_icon(IconPen& d) {
  // The mirror image of the undo arc: each angle is 180 degrees minus the other's, so the sweep
  // falls from 270 to 72 and passes down the left side.
  d.arc({-0.5f, 1.5f}, 4.5f, deg(270), deg(72));
  d.line({{-0.5f, -3}, {5, -3}});
  d.fill({{6.5f, -3}, {2.5f, -6.2f}, {2.5f, 0.2f}});
}

void pointer_icon(IconPen& d) {
  // The arrowhead has a notch at (0.2, 1.4), so it is filled as two triangles that share the edge
  // from the tip to the notch.
  d.fill({{-3.5f, -6.5f}, {4.5f, 1}, {0.2f, 1.4f}});
  d.fill({{-3.5f, -6.5f}, {0.2f, 1.4f}, {-3.2f, 4.2f}});
  d.line({{0, 1.5f}, {2.4f, 6.5f}});
}

void region_icon(IconPen& d) {
  d.line({{-5.5f, -6}, {-5.5f, 6}});
  d.line({{5.5f, -6}, {5.5f, 6}});
  d.solid({-3.5f, -3}, {3.5f, 3}, 0.5f);
}

void split_icon(IconPen& d) {
  d.line({{0, -7}, {0, 7}});
  d.fill({{-6.5f, -3.5f}, {-2, 0}, {-6.5f, 3.5f}});
  d.fill({{6.5f, -3.5f}, {2, 0}, {6.5f, 3.5f}});
}

void pencil_icon(IconPen& d) {
  d.outline({{-6, 6}, {-5, 2.5f}, {3, -5.5f}, {5.5f, -3}, {-2.5f, 5}});
  d.line({{1.2f, -3.7f}, {3.7f, -1.2f}});
}

void bypass_icon(IconPen& d) {
  d.ring({0, 0}, 5.5f);
  d.line({{-3.9f, 3.9f}, {3.9f, -3.9f}});
}

void zoom_in_icon(IconPen& d) {
  search_glass(d);
  d.line({{-3.2f, -1.2f}, {0.8f, -1.2f}});
  d.line({{-1.2f, -3.2f}, {-1.2f, 0.8f}});
}

void waveform_icon(IconPen& d) {
  // Here a pair is a bar's x and half its height: {-3.6, 4} is a line from -4 to 4.
  constexpr P bars[6] = {{-6, 1.5f}, {-3.6f, 4}, {-1.2f, 6.5f}, {1.2f, 3}, {3.6f, 5}, {6, 2}};
  for (const P& b : bars) d.line({{b.x, -b.y}, {b.x, b.y}});
}

void drum_kit_icon(IconPen& d) {
  d.box({-6, -1.5f}, {6, 5.5f}, 1.5f);
  d.line({{-6, 1}, {6, 1}});
  d.line({{-5.5f, -6.5f}, {-1, -2}});
  d.line({{5.5f, -6.5f}, {1, -2}});
}

void route_icon(IconPen& d) {
  d.line({{-6, -4.5f}, {-2, -4.5f}, {1, 0}, {6.5f, 0}});
  d.line({{-6, 4.5f}, {-2, 4.5f}, {1, 0}});
  d.line({{-6, 0}, {1, 0}});
  d.fill({{4.5f, -2.6f}, {7.5f, 0}, {4.5f, 2.6f}});
}

void sound_icon(IconPen& d) {
  d.box({-6.5f, -5}, {6.5f, 5}, 1.5f);
  std::vector<P> wave;
  // One sine period in 13 points from x = -4.5 to 4.5. The minus sign makes it rise first, as y
  // points down: i = 3 gives (-2.25, -2.6).
  for (int i = 0; i <= 12; ++i)
    wave.push_back(
        {-4.5f + 0.75f * static_cast<float>(i), -2.6f * std::sin(2 * k_pi * static_cast<float>(i) / 12)});
  d.polyline(wave, false);
}

void dial_icon(IconPen& d) {
  d.ring({0, 0}, 5.5f);
  d.line({{0, 0}, {3.2f, -3.2f}});
  d.dot({0, 0}, 1.2f);
}

void chain_icon(IconPen& d) {
  d.box({-7, -2.5f}, {-3, 2.5f}, 1);
  d.box({-2, -2.5f}, {2, 2.5f}, 1);
  d.box({3, -2.5f}, {7, 2.5f}, 1);
}

void eq_curve_icon(IconPen& d) {
  std::vector<P> curve;
  // A level line at y = 1 with one bump up and one dip. At h = 0.3 the first term lifts it to
  // about -3.5 (x = -2.6), and at h = 0.75 the second pushes it down to about 4.5.
  for (int i = 0; i <= 16; ++i) {
    const float h = static_cast<float>(i) / 16;
    curve.push_back({13 * h - 6.5f, 1 - 4.5f * std::exp(-40 * (h - 0.3f) * (h - 0.3f)) +
                                        3.5f * std::exp(-50 * (h - 0.75f) * (h - 0.75f))});
  }
  d.polyline(curve, false);
  d.line({{-6.5f, 6}, {6.5f, 6}});
}

void chart_icon(IconPen& d) {
  d.line({{-6, 6}, {0, 0}, {6, -2.5f}});
  d.line({{-6, -6}, {-6, 6}, {6, 6}});
}

void waves_icon(IconPen& d) {
  // The arcs share a centre and narrow as they grow. At 54 degrees the outer one reaches 8.9 units
  // above and below the centre, while at 72 it would reach 10.5 and leave a box 20 units high.
  d.arc({-5, 0}, 3, deg(-72), deg(72));
  d.arc({-5, 0}, 7, deg(-64.8f), deg(64.8f));
  d.arc({-5, 0}, 11, deg(-54), deg(54));
}

void save_icon(IconPen& d) {
  d.outline({{-6, -6}, {3.5f, -6}, {6, -3.5f}, {6, 6}, {-6, 6}});
  d.box({-3, 0.5f}, {3, 6}, 0);
  d.line({{-3, -6}, {-3, -2.5f}, {2, -2.5f}, {2, -6}});
}

void export_icon(IconPen& d) {
  d.line({{-6, 1}, {-6, 6}, {6, 6}, {6, 1}});
  d.line({{0, 2}, {0, -6}});
  d.line({{-3.5f, -2.8f}, {0, -6.3f}, {3.5f, -2.8f}});
}

void star_outline_icon(IconPen& d) { d.polyline(std::vector<P>(std::begin(k_star), std::end(k_star)), true); }

void star_icon(IconPen& d) {
  // The star is concave, so it is filled as ten triangles around its centre; the modulo joins the
  // last corner to the first.
  for (int i = 0; i < 10; ++i) d.fill({{0, 0.5f}, k_star[i], k_star[(i + 1) % 10]});
}

void plus_icon(IconPen& d) {
  d.line({{-5, 0}, {5, 0}});
  d.line({{0, -5}, {0, 5}});
}

void close_icon(IconPen& d) {
  d.line({{-4, -4}, {4, 4}});
  d.line({{-4, 4}, {4, -4}});
}

void chevron_right_icon(IconPen& d) { d.line({{-2, -4.5f}, {2.5f, 0}, {-2, 4.5f}}); }

void mic_icon(IconPen& d) {
  d.box({-2.5f, -6.5f}, {2.5f, 1.5f}, 2.5f);
  d.arc({0, 0}, 5, 0.1f, 3.0415928f);
  d.line({{0, 5}, {0, 7}});
}

void speaker_icon(IconPen& d) {
  d.fill({{-6.5f, -2.2f}, {-3.5f, -2.2f}, {-3.5f, 2.2f}, {-6.5f, 2.2f}});
  // Body and cone are separate fills because their joint outline is concave.
  d.fill({{-3.5f, -2.2f}, {0.5f, -5.5f}, {0.5f, 5.5f}, {-3.5f, 2.2f}});
  d.arc({0.5f, 0}, 3, deg(-54), deg(54));
  d.arc({0.5f, 0}, 6, deg(-54), deg(54));
}

void keyboard_icon(IconPen& d) {
  d.box({-7, -4.5f}, {7, 4.5f}, 1.5f);
  for (float x : {-4.0f, -1.3f, 1.3f, 4.0f}) d.dot({x, -1.5f}, 0.75f);
  d.line({{-3.5f, 1.8f}, {3.5f, 1.8f}});
}

void command_icon(IconPen& d) {
  d.box({-2.5f, -2.5f}, {2.5f, 2.5f}, 0);
  for (P c : {P{-4.4f, -4.4f}, P{4.4f, -4.4f}, P{-4.4f, 4.4f}, P{4.4f, 4.4f}}) d.ring(c, 1.9f);
}

void help_icon(IconPen& d) {
  d.ring({0, 0}, 6.5f);
  d.arc({0, -1.6f}, 2.2f, deg(-180), 1.0995574f);
  d.line({{0.75f, 0.3f}, {0, 1.2f}, {0, 2}});
  d.dot({0, 4}, 0.9f);
}

void faders_icon(IconPen& d) {
  for (float x : {-4.5f, 0.0f, 4.5f}) d.line({{x, -6}, {x, 6}});
  d.solid({-6.3f, -3.2f}, {-2.7f, -0.8f}, 0.5f);
  d.solid({-1.8f, 1.3f}, {1.8f, 3.7f}, 0.5f);
  d.solid({2.7f, -4.7f}, {6.3f, -2.3f}, 0.5f);
}

void tonecast_icon(IconPen& d) {
  std::vector<P> body, wave;
  // The first and last points coincide, so the outline closes although it is drawn as an open
  // line. The width factor grows from 0.62 at the top to 1 at the bottom, which puts the widest
  // part below the middle.
  for (int i = 0; i <= 24; ++i) {
    const float t = 2 * k_pi * static_cast<float>(i) / 24;
    body.push_back({5.6f * std::sin(t) * (0.62f + 0.19f * (1 - std::cos(t))),
                    -6.4f * std::cos(t) + 0.6f * (1 - std::fabs(std::cos(t)))});
  }
  // One sine period around y = -1 whose height shrinks from 2.4 at the left to 0.96 at the right.
  for (int i = 0; i <= 14; ++i) {
    const float h = static_cast<float>(i) / 14;
    wave.push_back({7.2f * h - 3.6f, 2.4f * (1 - 0.6f * h) * std::sin(-2 * k_pi * h) - 1});
  }
  d.polyline(body, false);
  d.polyline(wave, false);
}

void breaker_icon(IconPen& d) {
  d.ring({0, 0}, 6.5f);
  d.line({{1.3f, -5}, {-2.2f, 0.4f}, {0.4f, 0.4f}, {-1.3f, 5}});
  d.dot({2.6f, -0.8f}, 0.8f);
  d.dot({1.6f, 2.6f}, 0.7f);
}

// A device's mark over the square one point larger than the box's shorter side on every side,
// as drawn (the icon's colour is not used).
panels::Rect mark_square(const panels::Rect& rect) {
  const float side = std::min(rect.width(), rect.height()) + 2;
  const panels::Vec2 c = rect.center();
  return {c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2};
}

// The emblem stands in for a mark in a frame without the window's renderer; a Vero mark whose
// picture does not decode draws nothing.
void device_mark(IconPen& d, Mark mark) {
  if (paint_mark_picture(d.painter(), mark, mark_square(d.frame()))) return;
  // When there is no picture to be had the core mark ends here, while the videz mark goes on to
  // the emblem.
  if (mark == Mark::core && mark_picture(mark) == nullptr) return;
  mark_emblem(d);
}

void videz_mark_icon(IconPen& d) { device_mark(d, Mark::videz); }

void core_mark_icon(IconPen& d) { device_mark(d, Mark::core); }

void tide_icon(IconPen& d) {
  d.arc({3, -4.2f}, 2.4f, -0.4712389f, 2.984513f);
  std::vector<P> upper, lower;
  for (int i = 0; i <= 12; ++i) {
    // f counts half waves from 0 to 2.4, so each line shows 1.2 periods; the lower line runs 0.7
    // of a half wave ahead.
    const float x = 13 * static_cast<float>(i) / 12 - 6.5f, f = 2.4f * static_cast<float>(i) / 12;
    upper.push_back({x, 0.5f + 1.1f * std::sin(-k_pi * f)});
    lower.push_back({x, 4 + 1.1f * std::sin(-k_pi * (f + 0.7f))});
  }
  d.polyline(upper, false);
  d.polyline(lower, false);
}

void current_icon(IconPen& d) {
  std::vector<P> wire;
  for (int i = 0; i <= 14; ++i) {
    const float h = static_cast<float>(i) / 14;
    wire.push_back({12 * h - 6, 3.2f + 1.8f * std::sin(2.5f * k_pi * h)});
  }
  d.polyline(wire, false);
  // The heights are the wire's own formula at these x: for -4.2, h is 0.15 and y = 3.2 + 1.8 *
  // 0.924 = 4.863. A change to the curve has to be carried over here or the dots leave the wire.
  for (P c : {P{-4.2f, 4.863f}, P{0, 1.927f}, P{4.2f, 3.889f}}) {
    d.dot(c, 1.3f);
    d.dot({c.x, c.y - 3.6f}, 0.9f);
    d.dot({c.x, c.y - 6.6f}, 0.9f);
  }
}

void sound_folder_icon(IconPen& d) {
  folder(d);
  d.line({{-3.5f, 1.5f}, {-1.5f, -0.5f}, {0.5f, 2.5f}, {2, 0.5f}, {3.5f, 1.5f}});
}

void import_icon(IconPen& d) {
  d.line({{-6, 1}, {-6, 6}, {6, 6}, {6, 1}});
  d.line({{0, -6.5f}, {0, 2}});
  d.line({{-3.5f, -1.3f}, {0, 2.2f}, {3.5f, -1.3f}});
}

void plug_icon(IconPen& d) {
  d.box({-4, -2.5f}, {4, 3}, 1.5f);
  d.line({{-2, -2.5f}, {-2, -6.5f}});
  d.line({{2, -2.5f}, {2, -6.5f}});
  d.line({{0, 3}, {0, 7}});
}

void window_icon(IconPen& d) {
  d.box({-6, -5}, {6, 5}, 1.5f);
  d.line({{-6, -1.8f}, {6, -1.8f}});
  d.dot({-3.8f, -3.4f}, 0.7f);
}

void expand_icon(IconPen& d) {
  d.line({{-5.5f, -1.5f}, {-5.5f, -5.5f}, {-1.5f, -5.5f}});
  d.line({{5.5f, 1.5f}, {5.5f, 5.5f}, {1.5f, 5.5f}});
  d.line({{-5.5f, -5.5f}, {-1, -1}});
  d.line({{5.5f, 5.5f}, {1, 1}});
}

void fold_icon(IconPen& d) {
  d.line({{-5, -2.5f}, {0, 2.5f}, {5, -2.5f}});
  d.line({{-5, 5.5f}, {5, 5.5f}});
}

// Each icon's painter, in the order of the icons.
struct IconRow {
  Icon icon;
  // icon_named compares this text exactly, including case.
  std::string_view name;  // the enumerator's name, as the action table and entries spell it
  void (*paint)(IconPen&);
};
// A row's position is its icon's number, since paint_icon indexes the table directly. A new icon
// needs its row at the same place as its enumerator. Some painters serve two icons: keys, grid and
// sparkle.
constexpr IconRow k_icon_rows[] = {
    {Icon::Play, "Play", play_icon},
    {Icon::Stop, "Stop", stop_icon},
    {Icon::Record, "Record", record_icon},
    {Icon::ToStart, "ToStart", to_start_icon},
    {Icon::Loop, "Loop", loop_icon},
    {Icon::Metronome, "Metronome", metronome_icon},
    {Icon::Undo, "Undo", undo_icon},
    {Icon::Redo, "Redo", redo_icon},
    {Icon::Pointer, "Pointer", pointer_icon},
    {Icon::Region, "Region", region_icon},
    {Icon::Split, "Split", split_icon},
    {Icon::Pencil, "Pencil", pencil_icon},
    {Icon::Bypass, "Bypass", bypass_icon},
    {Icon::ZoomIn, "ZoomIn", zoom_in_icon},
    {Icon::Waveform, "Waveform", waveform_icon},
    {Icon::Instrument, "Instrument", keys},
    {Icon::DrumKit, "DrumKit", drum_kit_icon},
    {Icon::Route, "Route", route_icon},
    {Icon::Sound, "Sound", sound_icon},
    {Icon::Dial, "Dial", dial_icon},
    {Icon::Chain, "Chain", chain_icon},
    {Icon::Pattern, "Pattern", grid},
    {Icon::EqCurve, "EqCurve", eq_curve_icon},
    {Icon::Chart, "Chart", chart_icon},
    {Icon::Waves, "Waves", waves_icon},
    {Icon::Folder, "Folder", folder},
    {Icon::Save, "Save", save_icon},
    {Icon::Export, "Export", export_icon},
    {Icon::Search, "Search", search_glass},
    {Icon::StarOutline, "StarOutline", star_outline_icon},
    {Icon::Star, "Star", star_icon},
    {Icon::Plus, "Plus", plus_icon},
    {Icon::Close, "Close", close_icon},
    {Icon::ChevronRight, "ChevronRight", chevron_right_icon},
    {Icon::Mic, "Mic", mic_icon},
    {Icon::Speaker, "Speaker", speaker_icon},
    {Icon::Grid, "Grid", grid},
    {Icon::Keyboard, "Keyboard", keyboard_icon},
    {Icon::Command, "Command", command_icon},
    {Icon::Help, "Help", help_icon},
    {Icon::Assistant, "Assistant", sparkle},
    {Icon::Faders, "Faders", faders_icon},
    {Icon::Tonecast, "Tonecast", tonecast_icon},
    {Icon::Breaker, "Breaker", breaker_icon},
    {Icon::VidezMark, "VidezMark", videz_mark_icon},
    {Icon::Tide, "Tide", tide_icon},
    {Icon::Current, "Current", current_icon},
    {Icon::CoreMark, "CoreMark", core_mark_icon},
    {Icon::Midi, "Midi", keys},
    {Icon::Sparkle, "Sparkle", sparkle},
    {Icon::SoundFolder, "SoundFolder", sound_folder_icon},
    {Icon::Import, "Import", import_icon},
    {Icon::Plug, "Plug", plug_icon},
    {Icon::Window, "Window", window_icon},
    {Icon::Expand, "Expand", expand_icon},
    {Icon::Fold, "Fold", fold_icon},
};
static_assert(std::size(k_icon_rows) == k_icon_count);
// Catches swapped rows, which the size check above would let through and which would draw one icon
// in place of another.
constexpr bool rows_in_icon_order() {
  for (std::size_t i = 0; i < std::size(k_icon_rows); ++i)
    if (static_cast<std::size_t>(k_icon_rows[i].icon) != i) return false;
  return true;
}
static_assert(rows_in_icon_order());

}  // namespace

IconScale icon_scale(const panels::Rect& box) noexcept {
  IconScale s;
  s.center = box.center();
  // One unit is a twentieth of the shorter side, within limits: the icon stops shrinking below 15
  // points and stops growing above 30. A 16-point box gives unit 0.8 and stroke 1.2; a 40-point
  // box gives 1.5 and, cut from 2.25, a stroke of 2.2.
  s.unit = std::clamp(std::min(box.width(), box.height()) / 20.0f, 0.75f, 1.5f);
  s.stroke = std::clamp(1.5f * s.unit, 1.2f, 2.2f);
  return s;
}

void videz_mark_texture(ImDrawList* painter, panels::Rect rect) {
  // A null painter and a picture that was drawn both end here, so the emblem is never painted over
  // the picture.
  if (painter == nullptr || paint_mark_picture(painter, Mark::videz, rect)) return;
  // Without its picture the Videz mark is drawn as its emblem; the other marks draw nothing.
  IconPen pen(painter, rect, theme::rgb(255, 255, 255));
  mark_emblem(pen);
}

void current_mark_texture(ImDrawList* painter, panels::Rect rect) {
  if (painter != nullptr) paint_mark_picture(painter, Mark::current, rect);
}

void core_mark_texture(ImDrawList* painter, panels::Rect rect) {
  if (painter != nullptr) paint_mark_picture(painter, Mark::core, rect);
}

void paint_icon(ImDrawList* painter, int kind, panels::Rect rect, Color color) {
  // The range check has to come before the table is indexed; a number outside it, such as a
  // negative one, draws nothing.
  if (painter == nullptr || kind < 0 || kind >= k_icon_count) return;
  IconPen d(painter, rect, color);
  k_icon_rows[kind].paint(d);
}

Icon icon_of_kind(std::string_view w) noexcept {
  // The words are matched whole and in lower case; an unknown or empty word ends at the Sound
  // icon.
  if (w == "kit" || w == "drums") return Icon::DrumKit;
  if (w == "bus") return Icon::Route;
  if (w == "loop") return Icon::Loop;
  if (w == "midi") return Icon::Midi;
  if (w == "chain") return Icon::Chain;
  if (w == "audio" || w == "sample") return Icon::Waveform;
  if (w == "effect") return Icon::Dial;
  if (w == "breaker") return Icon::Breaker;
  if (w == "pattern") return Icon::Pattern;
  if (w == "instrument") return Icon::Instrument;
  if (w == "effect_preset") return Icon::Faders;
  return Icon::Sound;
}

Icon icon_named(std::string_view name) noexcept {
  // Enumerator names are tried before kind words: "Loop" is found in the table, while "kit"
  // matches no row and becomes DrumKit through icon_of_kind.
  for (const IconRow& row : k_icon_rows)
    if (row.name == name) return row.icon;
  return icon_of_kind(name);
}

Icon icon_for_item(std::string_view kind_word, std::string_view type_id) noexcept {
  // The type id outranks the kind word: an id ending in ":breaker" gives Breaker even when the
  // kind is "audio". The kind decides when no id matches.
  if (type_id.ends_with(":tonecast")) return Icon::Tonecast;
  if (type_id.ends_with(":breaker")) return Icon::Breaker;
  if (type_id == "inst:videz") return Icon::VidezMark;
  if (type_id == "inst:tide") return Icon::Tide;
  if (type_id == "inst:current") return Icon::Current;
  if (type_id == "inst:sampled") return Icon::CoreMark;
  return icon_of_kind(kind_word);
}

void paint_mic_icon(ImDrawList* p, Color color, panels::Vec2 c, float s) {
  if (p == nullptr) return;
  const ImU32 k = col(color);
  // A stroke of 0 leaves out the cup and the stem below, for a transparent colour or a scale that
  // is not positive.
  const float stroke = (s > 0 && color.a > 0) ? 1.2f * s : 0;
  // At s = 1 the capsule is 4.6 wide and reaches from 6 above c.y to 2.4 below it.
  p->AddRectFilled(ImVec2(c.x - 2.3f * s, c.y - 1.8f * s - 4.2f * s),
                   ImVec2(c.x + 2.3f * s, c.y - 1.8f * s + 4.2f * s), k,
                   std::min(std::round(2.3f * s), 255.0f));
  const float cy = c.y - 0.6f * s;
  ImVec2 cup[13];
  // Thirteen points of a half circle from the right end through the bottom to the left, open at
  // the top. Its lowest point, 4.6 * s below cy, is where the stem starts.
  for (int i = 0; i <= 12; ++i) {
    const float a = k_pi * static_cast<float>(i) / 12;
    cup[i] = ImVec2(c.x + 4.6f * s * std::cos(a), cy + 4.6f * s * std::sin(a));
  }
  if (stroke > 0) {
    p->AddPolyline(cup, 13, k, 0, stroke);
    p->AddLine(ImVec2(c.x, cy + 4.6f * s), ImVec2(c.x, cy + 6.8f * s), k, stroke);
  }
}

}  // namespace app::widgets
