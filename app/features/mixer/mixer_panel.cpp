/*
 * Draws the mixer for one frame: the toggle rail, the scrolling strips, the pinned master and the
 * click strip, then the drag of an insert. The order counts: the drop-target list is emptied
 * first, the strips are drawn, and strips_insert_drag searches the list after that, so the pointer
 * is not tested against an earlier frame's positions. Section heights and strip widths are worked
 * out once per frame, and each strip gets the same layout.
 */
#include "app/features/mixer/mixer_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/editors/editor_kit.h"
#include "app/features/mixer/click_strip.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::mixer {
namespace {

namespace theme = panels::theme;
using widgets::col;
using widgets::v2;

struct RailToggle {
  const char* name;
  int icon;
  // A pointer to member lets one loop show and flip each of these flags in the shared record.
  bool views::MixerShared::*flag;
  const char* title;
  const char* text;
};

// The insert drag of the strips, after all strips were drawn.
void strips_insert_drag(const views::ViewIo& io, MixerState& st) {
  if (!st.insert_drag) return;
  InsertDrag& drag = *st.insert_drag;
  const ImGuiIO& input = ImGui::GetIO();
  // An invalid pointer position or a failed drag_still_seen ends the drag without sending
  // anything.
  if (!ImGui::IsMousePosValid() || !drag_still_seen(drag, ImGui::GetFrameCount())) {
    st.insert_drag.reset();
    return;
  }
  const panels::Vec2 P{input.MousePos.x, input.MousePos.y};
  // A press becomes a drag after more than 5 points of travel: 3 across and 4 down is exactly 5
  // and still counts as a click. Once set, active stays set even if the pointer returns.
  if (std::hypot(P.x - drag.press.x, P.y - drag.press.y) > 5) drag.active = true;
  // No strip areas are passed, so a drop in the mixer needs a slot under the pointer.
  const Target target = find_target(st.insert_drop_targets, {}, P, {3, 1}, {0, 0}, true);
  if (drag.active) {
    io.sink.request_repaint();
    paint_strip_drag(io.snap.project, ImGui::GetForegroundDrawList(), drag, target, P, input.KeyAlt);
  }
  if (input.MouseDown[0]) return;
  // drag refers into the optional, so its content is moved out before reset destroys it.
  InsertDrag done = std::move(drag);
  st.insert_drag.reset();
  if (done.active) drop_insert(io, done, target, input.KeyAlt);
}

// The body of the strips' scroll area over `strips`: the strips in view, or the empty
// project's note while the master is pinned.
void strip_row(const views::ViewIo& io, MixerState& st, const panels::Rect& strips, const MixWidths& w,
               const MixLayout& layout) {
  const model::Project& project = io.snap.project;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float content_w = std::max(w.strip_width * static_cast<float>(w.strip_count), 10.0f);
  // The dummy item gives the scroll area its content size. The scrollbar's height is taken off
  // when the strips overflow, so that the horizontal bar does not bring on vertical scrolling.
  ImGui::Dummy(ImVec2(
      content_w, strips.height() - 2 - (content_w > strips.width() ? ImGui::GetStyle().ScrollbarSize : 0)));
  ImDrawList* sp = ImGui::GetWindowDrawList();
  const ImVec2 cmin = sp->GetClipRectMin(), cmax = sp->GetClipRectMax();
  const float bottom = origin.y + strips.height() - 2;
  for (std::size_t i = 0; i < w.strip_count; ++i) {
    const panels::Rect sr{origin.x + w.strip_width * static_cast<float>(i), origin.y,
                          origin.x + w.strip_width * static_cast<float>(i + 1), bottom};
    if (sr.right < cmin.x || sr.left > cmax.x) continue;
    // The index past the last track is reached when the master is not pinned; the null track makes
    // channel_strip draw the master there.
    channel_strip(io, st, sr, i < project.tracks.size() ? &project.tracks[i] : nullptr, layout);
  }
  if (w.master_pinned && project.tracks.empty()) {
    const float cx = (strips.left + strips.right) / 2, cy = (strips.top + strips.bottom) / 2;
    panels::widgets::paint_text(sp, panels::widgets::k_center, "No channels yet", theme::k_text_dim,
                                {cx, cy - 10}, 12.5f, theme::Face::regular, 510);
    panels::widgets::paint_text(sp, panels::widgets::k_center, "Every track you add gets a strip here.",
                                theme::k_text_faint, {cx, cy + 10}, 11.0f);
  }
}

}  // namespace

void mixer_panel(const views::ViewIo& io, MixerState& st, const views::Area& area) {
  const model::Project& project = io.snap.project;
  ImDrawList* p = area.painter;
  const float x0 = area.rect.left, y0 = area.rect.top, x1 = area.rect.right, y1 = area.rect.bottom;
  p->AddRectFilled(v2(x0, y0), v2(x1, y1), col(theme::k_window));
  st.insert_drop_targets.clear();
  st.strip_drop_areas.clear();
  // Held peaks are dropped on the change from stopped to playing, so mix_was_playing may be
  // updated only after this test.
  if (io.snap.transport.playing && !st.mix_was_playing) st.shared.peak_hold.clear();
  st.mix_was_playing = io.snap.transport.playing;
  // Limits the loudness reading to about five a second; in between, the last value stays in the
  // record.
  if (io.snap.frame_time - st.mix_lufs_time > 0.2) {
    st.mix_lufs_time = io.snap.frame_time;
    st.mix_lufs = io.reads.mix_short_term_lufs();
  }

  // Rail.
  p->AddRectFilled(v2(x0, y0), v2(x0 + 26, y1), col(theme::k_panel));
  p->AddLine(v2(x0 + 26, y0), v2(x0 + 26, y1), col(theme::k_line), 1);
  static constexpr RailToggle k_rail[] = {
      {"ins", 19, &views::MixerShared::mix_inserts, "Inserts",
       "Show or hide the instrument and insert slots."},
      {"snd", 17, &views::MixerShared::mix_sends, "Sends", "Show or hide sends."},
      {"io", 27, &views::MixerShared::mix_io, "Routing", "Show or hide output routing."},
      {"nar", 41, &views::MixerShared::mix_narrow, "Narrow strips", "Fit more channels on screen."}};
  float ry = y0 + 6;
  for (const RailToggle& t : k_rail) {
    const widgets::Response res =
        widgets::icon(std::string("mixrail") + t.name, {x0 + 2, ry, x0 + 23, ry + 22}, t.icon,
                      st.shared.*t.flag, theme::k_text);
    editors::hover_tooltip(res.hovered, t.title, t.text);
    // The layout is computed after the rail, so a click here already shows in the same frame.
    if (res.clicked) {
      st.shared.*t.flag = !(st.shared.*t.flag);
      io.requests.layout_changed();
    }
    ry += 24;
  }

  const MixLayout layout = section_budget(
      project, y1 - y0, {st.shared.mix_narrow, st.shared.mix_inserts, st.shared.mix_sends, st.shared.mix_io});
  const MixWidths w = strip_widths(x0, x1, project.tracks.size(), st.shared.mix_narrow);

  // Strips: a horizontal scroll area; only strips in view are drawn.
  const panels::Rect strips{x0 + 27, y0, w.strips_right, y1};
  if (strips.width() >= 2 && strips.height() >= 2) {
    ImGui::SetCursorScreenPos(v2(strips.left, strips.top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(0, 0));
    // ImGui wants EndChild whatever BeginChild returned, so just the drawing depends on the
    // result.
    if (ImGui::BeginChild("strips", ImVec2(strips.width(), strips.height()), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground))
      strip_row(io, st, strips, w, layout);
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }

  if (w.master_pinned) {
    views::child_area("master_strip", {x1 - w.master_width, y0, x1, y1},
                      [&](const views::Area& a) { channel_strip(io, st, a.rect, nullptr, layout); });
    p->AddLine(v2(x1 - w.master_width - 1, y0), v2(x1 - w.master_width - 1, y1), col(theme::k_line), 1);
  }
  if (w.click_shown) {
    // With x1 = 1000 and normal widths the master starts at 888 with its line at 887; the click
    // strip spans 819 to 887 and its line stands at 818, which is the strips_right of
    // strip_widths.
    const float cl = x1 - w.master_width - 1 - w.click_width;
    views::child_area("click_strip", {cl, y0, x1 - w.master_width - 1, y1},
                      [&](const views::Area& a) { click_strip(io.snap, io.sink, a.rect, layout); });
    p->AddLine(v2(cl - 1, y0), v2(cl - 1, y1), col(theme::k_line), 1);
  }
  strips_insert_drag(io, st);
  // Published after the drag has used the list, together with the frame's time so a reader can
  // tell its age.
  st.shared.effect_slots = st.insert_drop_targets;
  st.shared.effect_slots_time = io.snap.frame_time;
}

}  // namespace app::mixer
