/*
 * Finds the crossfades on the visible tracks each frame, lets the pointer resize or remove them
 * through a small handle, and paints them over the clips. crossfade_handles runs first and returns
 * what it sensed, with a running drag's length already put in, so paint_crossfades needs neither
 * the input nor the project. The project stays as it is during a drag: the length lives in
 * ArrangeState::crossfade_drag until release, when one clip_crossfade command carries it.
 */
#include "app/features/arrange/crossfades.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/commands/crossfade_cmd.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
constexpr float k_pi = 3.14159265f;

// The shortest decimal form of a number of milliseconds ("500", "12.5").
std::string ms_text(double ms) {
  char buf[32];
  // Takes the first text that reads back as the same value: 12.5 gives "12", which is off by 0.5,
  // then "12.5". A value that needs more than six decimals keeps its six-decimal form.
  for (int digits = 0; digits <= 6; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, ms);
    if (std::abs(std::strtod(buf, nullptr) - ms) < 1e-9) break;
  }
  return buf;
}

}  // namespace

std::vector<ShownCrossfade> crossfade_handles(ArrangeState& st, views::CommandSink& sink,
                                              const model::Project& project, const TimeView& view,
                                              const RowLayout& rows, const std::string& gesture_clip) {
  std::vector<ShownCrossfade> out;
  const float h = rows.track_height;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const float top = rows.y(i);
    if (top + h < view.lanes.top || top > view.lanes.bottom) continue;
    for (const commands::crossfade::Crossfade& x : commands::crossfade::find(project.tracks[i])) {
      // Without a left id there is nothing to name as the command's clip.
      if (x.left.empty() || x.left == gesture_clip || x.right == gesture_clip) continue;
      ShownCrossfade s{x.left, x.right, i, (x.start + x.end) / 2, x.end - x.start, x.equal_power};
      const bool mine =
          st.crossfade_drag && st.crossfade_drag->first == x.left && st.crossfade_drag->second == x.right;
      // From here on s holds the dragged values, so handle and picture follow the pointer while
      // the project still has the old length.
      if (mine) s.centre = st.crossfade_drag->centre, s.length = st.crossfade_drag->length;
      const float xa = view.x(s.centre - s.length / 2), xb = view.x(s.centre + s.length / 2);
      if (xb < view.lanes.left || xa > view.lanes.right) continue;
      const float cx = (xa + xb) / 2, cy = top + 9;
      // The id is built from both clip ids, so a handle keeps its press from frame to frame even
      // when its place in the list changes.
      const widgets::Response res =
          widgets::sense("xfade" + x.left + x.right, {cx - 9, cy - 8.5f, cx + 9, cy + 8.5f});
      // ImGui counts a held button as a drag only after some movement, so a plain click or a
      // double-click starts nothing here.
      if (res.held && !mine && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        st.crossfade_drag = CrossfadeDrag{x.left, x.right, s.centre, s.length};
      } else if (mine && res.held && ImGui::IsMousePosValid()) {
        // The centre stays and both edges move, so the length is twice the pointer's distance from
        // it: at a zoom of 100 points per second, 25 points away gives 2 * 25 / 100 = 0.5 s. The
        // floor of 1 ms keeps a drag from reaching 0, the length that stands for removal.
        st.crossfade_drag->length =
            std::max(2.0 * std::abs(ImGui::GetIO().MousePos.x - view.x(s.centre)) / view.zoom, 0.001);
        s.length = st.crossfade_drag->length;
      } else if (mine && !res.held) {
        sink.send("clip_crossfade",
                  {{"clip", x.left}, {"with", x.right}, {"length", time_arg(st.crossfade_drag->length)}});
        // Only the stored drag ends here; s keeps the dragged length for this frame's picture.
        st.crossfade_drag.reset();
      }
      if (res.double_clicked)
        sink.send("clip_crossfade", {{"clip", x.left}, {"with", x.right}, {"length", 0}});
      s.hovered = res.hovered;
      // On the release frame mine is still true although the drag has just been reset, hence the
      // second test.
      s.dragged = mine && st.crossfade_drag.has_value();
      if (s.hovered || s.dragged) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      if (s.hovered && !s.dragged)
        ::app::widgets::tooltip(std::string("Crossfade (") + (s.equal_power ? "equal power" : "equal gain") +
                                "). Drag to change its length; double-click removes it.");
      out.push_back(std::move(s));
    }
  }
  return out;
}

void paint_crossfades(ImDrawList* p, const std::vector<ShownCrossfade>& shown, const TimeView& view,
                      const RowLayout& rows) {
  const float h = rows.track_height;
  for (const ShownCrossfade& s : shown) {
    const float top = rows.y(s.row);
    // The body starts under a 16-point head and ends 2 points above the row's end. In a row of 18
    // points or less both edges meet at top + h - 2.
    const float hb = std::min(top + 16, top + h - 2), bb = top + h - 2;
    float xa = view.x(s.centre - s.length / 2), xb = view.x(s.centre + s.length / 2);
    const float cx = (xa + xb) / 2;
    // A crossfade too narrow to see is widened about its centre to 12 points, the width of the
    // painted handle.
    if (xb - xa < 12) xa = cx - 6, xb = cx + 6;
    p->AddRectFilled(ImVec2(xa, hb), ImVec2(xb, bb), IM_COL32(0, 0, 0, 80));
    for (int curve = 0; curve < 2; ++curve) {
      for (int k = 0; k <= 24; ++k) {
        const float t = static_cast<float>(k) / 24;
        // Curve 0 is the left clip fading out, curve 1 the right one fading in. Halfway, equal
        // power puts both at about 0.71, so their squares add up to 1; equal gain puts both at
        // 0.5.
        float g = curve == 0 ? (s.equal_power ? std::cos(t * k_pi / 2) : 1 - t)
                             : (s.equal_power ? std::sin(t * k_pi / 2) : t);
        p->PathLineTo(ImVec2(xa + t * (xb - xa), bb - g * (bb - hb)));
      }
      p->PathStroke(
          curve == 0 ? ::app::widgets::unmultiplied(200, 200, 200, 200) : theme::packed(theme::k_accent), 0,
          1.3f);
    }
    // The edges and the handle's outline lie where the zoom puts them: each on one pixel.
    for (const float edge : {::app::widgets::hairline_at(xa), ::app::widgets::hairline_at(xb)})
      p->AddLine(ImVec2(edge, hb), ImVec2(edge, bb), ::app::widgets::unmultiplied(70, 70, 70, 70));
    // The painted handle is 12 by 11 points, smaller than the 18 by 17 zone sensed around the same
    // centre.
    const ImVec2 a(cx - 6, top + 9 - 5.5f), b(cx + 6, top + 9 + 5.5f);
    p->AddRectFilled(a, b,
                     s.hovered || s.dragged ? theme::packed(theme::k_accent)
                                            : ::app::widgets::unmultiplied(225, 225, 225, 225),
                     2);
    ::app::widgets::hairline_outline(p, {a.x, a.y, b.x, b.y}, IM_COL32(0, 0, 0, 160), 2);
    p->AddLine(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), IM_COL32(0x16, 0x16, 0x18, 255), 1.2f);
    p->AddLine(ImVec2(b.x - 3, a.y + 3), ImVec2(a.x + 3, b.y - 3), IM_COL32(0x16, 0x16, 0x18, 255), 1.2f);
    // The label reaches 17.5 points above the handle, so it is left out where it would cross the
    // top of the lanes.
    if ((s.hovered || s.dragged) && view.lanes.top < a.y - 17.5f) {
      const std::string text = ms_text(s.length * 1000) + " ms";
      // The width is an estimate of 6 points a character plus padding: "500 ms" gets 46 points.
      const float w = static_cast<float>(text.size()) * 6 + 10;
      const float py = a.y - 10;
      p->AddRectFilled(ImVec2(cx - w / 2, py - 7.5f), ImVec2(cx + w / 2, py + 7.5f),
                       theme::packed(theme::rgb(0x24, 0x27, 0x2c)), 3);
      panels::widgets::paint_text(p, panels::widgets::k_center, text, theme::k_text, {cx, py}, 10.0f);
    }
  }
}

}  // namespace app::arrange
