/*
 * Paints the arrangement straight into the area's draw list, from the project snapshot and the
 * scroll, zoom and selection held in App. One mapping, x_of, places ruler ticks, clips and
 * playhead, so they stay aligned at any zoom. Lanes stack down from the ruler in track order, and
 * the playhead goes on last to lie over them. The "+ Track" chip and its popup are the only parts
 * that react to the mouse.
 */
#include "app/views/arrangement_overview.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app/app.h"
#include "app/ux/add_track_menu.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::views {
namespace {

namespace theme = panels::theme;
constexpr float k_ruler = 26;
constexpr float k_header = 180;

}  // namespace

void arrangement_overview(app::App& app, const Area& a) {
  ImDrawList* p = a.painter;
  const model::Project& project = *app.project;
  const panels::Rect r = a.rect;
  const float lanes_left = r.left + k_header;
  const double pps = app.px_per_sec;
  // With view_start 10 and 50 pixels per second, second 12 lands 100 points right of the header
  // column. Results can fall outside the lanes, so each user clips or skips for itself.
  auto x_of = [&](double seconds) {
    return lanes_left + static_cast<float>((seconds - app.view_start) * pps);
  };

  // Ruler: a tick per second, a label every 4.
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.top + k_ruler), theme::packed(theme::k_panel));
  // Truncation can start the loop left of the lanes: a view_start of 2.5 begins at second 2, which
  // the continue below drops so no tick crosses the header.
  for (int s = static_cast<int>(app.view_start); x_of(s) < r.right; ++s) {
    const float x = x_of(s);
    if (x < lanes_left) continue;
    p->AddLine(ImVec2(x, r.top + (s % 4 == 0 ? 8 : 18)), ImVec2(x, r.top + k_ruler),
               theme::packed(theme::k_divider));
    // The label counts in steps of two seconds from 1: second 0 reads "1", second 4 reads "3" and
    // second 8 reads "5".
    if (s % 4 == 0)
      panels::widgets::paint_text(p, panels::widgets::k_left_top, std::to_string(s / 2 + 1),
                                  theme::k_text_faint, {x + 3, r.top + 4}, 10.5f);
  }

  // Only the visible lanes are walked: a project of hundreds of tracks costs what fits.
  const float lane_h = app.track_height;
  const float top = r.top + k_ruler;
  const std::size_t first = 0;
  // The extra lane covers one cut off at the bottom: 300 points of 80-point lanes give 3 + 1 = 4.
  // The max keeps a region shorter than the ruler from turning a negative float into an unsigned
  // count.
  const std::size_t visible = static_cast<std::size_t>(std::max(0.0f, (r.bottom - top) / lane_h)) + 1;
  const std::size_t last = std::min(project.tracks.size(), first + visible);
  for (std::size_t i = first; i < last; ++i) {
    const model::Track& t = project.tracks[i];
    const float y0 = top + static_cast<float>(i) * lane_h;
    // One point less than the lane height leaves a gap between neighbouring headers.
    const float y1 = y0 + lane_h - 1;
    const bool selected = app.selection.track && *app.selection.track == t.id;
    const theme::Color colour = theme::hex(t.color);
    p->AddRectFilled(ImVec2(r.left, y0), ImVec2(lanes_left, y1),
                     theme::packed(selected ? theme::k_chip_hover : theme::k_chip));
    p->AddRectFilled(ImVec2(r.left, y0), ImVec2(r.left + 4, y1), theme::packed(colour));
    panels::widgets::text_clipped(p, {r.left + 12, y0 + 4, lanes_left - 8, y0 + 22}, t.name, theme::k_text,
                                  12.0f);
    p->AddLine(ImVec2(lanes_left, y1), ImVec2(r.right, y1), theme::packed(theme::k_line));
    for (const model::Clip& c : t.clips) {
      // Both ends are cut to the lane area, so a clip scrolled partly under the header starts at
      // the lane edge, and one wholly outside ends up with no width and is skipped.
      const float cx0 = std::max(x_of(c.start), lanes_left);
      const float cx1 = std::min(x_of(c.start + c.length), r.right);
      if (cx1 <= cx0) continue;
      const bool clip_selected = app.selection.clip && *app.selection.clip == c.id;
      p->AddRectFilled(ImVec2(cx0, y0 + 3), ImVec2(cx1, y1 - 2),
                       theme::packed(theme::mix(colour, theme::k_window, 0.45f)), 3);
      p->AddRect(ImVec2(cx0, y0 + 3), ImVec2(cx1, y1 - 2),
                 theme::packed(clip_selected ? theme::k_text : theme::mix(colour, theme::k_window, 0.8f)), 3);
      panels::widgets::text_clipped(p, {cx0 + 5, y0 + 4, cx1 - 3, y0 + 20}, c.name, theme::k_text, 11.0f);
    }
  }

  // "+ Track" under the last visible lane opens the add-track menu.
  const float add_y = std::min(top + static_cast<float>(last) * lane_h + 6, r.bottom - 28);
  if (add_y > top) {
    const auto add =
        widgets::chip("add_track", {r.left + 8, add_y, r.left + 96, add_y + 22}, "+ Track", false);
    if (add.clicked) ImGui::OpenPopup("add_track_menu");
    if (ImGui::BeginPopup("add_track_menu")) {
      ux::add_track_menu(app);
      ImGui::EndPopup();
    }
  }

  // A playhead scrolled out of view is left out rather than held at the edge.
  const float ph = x_of(app.transport.position);
  if (ph >= lanes_left && ph <= r.right)
    p->AddLine(ImVec2(ph, r.top), ImVec2(ph, r.bottom), theme::packed(theme::k_accent), 1.0f);
}

}  // namespace app::views
