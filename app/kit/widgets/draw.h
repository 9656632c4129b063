#pragma once
// The two one-line conversions every painter of the window uses: a point and a packed colour
// in the toolkit's forms. Include only from sources that draw with the toolkit.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "panels/geometry.h"
#include "panels/hairline.h"
#include "panels/theme.h"

namespace app::widgets {

inline ImVec2 v2(float x, float y) { return ImVec2(x, y); }
inline ImVec2 v2(panels::Vec2 v) { return ImVec2(v.x, v.y); }
inline ImU32 col(panels::theme::Color c) { return panels::theme::packed(c); }
// 1-point lines on whole pixels (panels/hairline.h).
using panels::hairline_at;
using panels::hairline_outline;
using panels::pixel_centre;
// `c` with an alpha of 0..255.
inline ImU32 col(panels::theme::Color c, int alpha) {
  c.a = static_cast<std::uint8_t>(alpha);
  return panels::theme::packed(c);
}
// A premultiplied colour (8-bit channels and alpha) in the toolkit's straight alpha.
inline ImU32 unmultiplied(int r, int g, int b, int a) {
  const auto ch = [a](int c) { return a > 0 ? std::min(255, c * 255 / a) : 0; };
  return IM_COL32(ch(r), ch(g), ch(b), a);
}

// A soft drop shadow: the rectangle moved by `offset`, grown by `spread`, its edge faded over
// `blur` points (a linear ramp from `blur` / 2 inside to `blur` / 2 outside, built of stacked
// rounded rectangles whose alphas compose to `alpha` at the centre), corners `radius`.
struct Shadow {
  ImVec2 offset;
  float blur = 0, spread = 0;
  int alpha = 0;
  float radius = 0;
};
inline void soft_shadow(ImDrawList* p, ImVec2 a, ImVec2 b, const Shadow& s) {
  if (s.alpha <= 0) return;
  constexpr int k_layers = 6;
  const int layers = s.blur > 0 ? k_layers : 1;
  // Each layer's alpha such that all of them over each other give `alpha`.
  const float each =
      1.0f - std::pow(1.0f - static_cast<float>(s.alpha) / 255.0f, 1.0f / static_cast<float>(layers));
  const ImU32 c = IM_COL32(0, 0, 0, static_cast<int>(std::lround(255.0f * each)));
  for (int i = 0; i < layers; ++i) {
    const float t = layers == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(layers - 1);
    const float grow = s.spread + s.blur * (t - 0.5f);
    p->AddRectFilled(ImVec2(a.x + s.offset.x - grow, a.y + s.offset.y - grow),
                     ImVec2(b.x + s.offset.x + grow, b.y + s.offset.y + grow), c,
                     std::max(0.0f, s.radius + grow));
  }
}

// A popup card from x `l` to `r` and y `top` to `top + h`: a shadow dropped 14 points (blur 40,
// spread 2, black at alpha 170), then the fill and a 1-point outline, corners of 9.
inline void popup_card(ImDrawList* p, float l, float top, float r, float h, panels::theme::Color fill,
                       panels::theme::Color outline) {
  soft_shadow(p, ImVec2(l, top), ImVec2(r, top + h), {ImVec2(0, 14), 40, 2, 170, 9});
  p->AddRectFilled(ImVec2(l, top), ImVec2(r, top + h), col(fill), 9);
  hairline_outline(p, {l, top, r, top + h}, col(outline), 9);
}

// The area between `curve` (left to right) and the line y = `base_y`, as one triangle mesh: a
// vertical gradient from `at_curve` at the curve to `at_base` at the base line, so sloped
// segments are filled under their slope only. Fewer than 2 points draw nothing.
inline void fill_under_curve(ImDrawList* p, std::span<const ImVec2> curve, float base_y, ImU32 at_curve,
                             ImU32 at_base) {
  const std::size_t n = curve.size();
  if (n < 2) return;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  p->PrimReserve(static_cast<int>(6 * (n - 1)), static_cast<int>(2 * n));
  const auto base = static_cast<ImDrawIdx>(p->_VtxCurrentIdx);
  for (const ImVec2& c : curve) {
    p->PrimWriteVtx(c, uv, at_curve);
    p->PrimWriteVtx(ImVec2(c.x, base_y), uv, at_base);
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto k = static_cast<ImDrawIdx>(base + 2 * i);
    for (int d : {0, 2, 3, 0, 3, 1}) p->PrimWriteIdx(static_cast<ImDrawIdx>(k + d));
  }
}

}  // namespace app::widgets
