/*
 * Follows a dragged sound from frame to frame and turns its release into an add. The drag exists
 * as long as the optional entry in the shared sounds state is set, so resetting that entry is what
 * ends it. While it is set, drag_step matches the pointer against the drum pads, the mixer's
 * insert slots and the arrangement lanes, in that order. It then paints a highlight and a card
 * from the same result that a release passes to use_sound. drag_and_overlays runs that step among
 * the other layers drawn over the panels, and done_reply builds a status reply for commands.
 */
#include "app/app/sounds/sound_drag.h"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/app/app.h"
#include "app/app/palette/palette_state.h"
#include "app/app/palette/palette_window.h"
#include "app/app/picker/picker_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/sounds/whats_new.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/picker/picker.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/views/shared_views.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/sound_drop.h"

namespace app::sounds_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46);

using widgets::col;

}  // namespace

void drag_and_overlays(app::App& app) {
  // The screenshot scene first: it may select a track and open the picker drawn below.
  if (app.capture) app.capture->overlays(app);
  drag_step(app);
  picker::picker_panel(app);
  whats_new_step(app::AppViewIo(app).io());
  // The palette last, over the shortcuts overlay: what the user is typing into stays in front.
  shortcuts::shortcuts_overlay(app::AppViewIo(app).io(), shortcuts::overlay_state(app));
  palette::palette_window(app::AppViewIo(app).io(), palette::state(app));
}

void drag_step(app::App& app) {
  views::SoundsShared& s = app.shared_views.sounds;
  if (!s.dragged) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Without a usable pointer position there is nothing to hit-test, so the drag is dropped without
  // adding anything.
  if (!ImGui::IsMousePosValid()) {
    s.dragged.reset();
    return;
  }
  // A copy, because the shared entry is reset on release before this one is handed to use_sound.
  const SoundEntry e = *s.dragged;
  app.ui->request_repaint();
  const float x = io.MousePos.x, y = io.MousePos.y;
  // The second test ends the drag when the release itself went unseen: with no button down, the
  // card would otherwise stay stuck to the pointer.
  const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left) || !ImGui::IsAnyMouseDown();
  // Over the drum sampler's pads the pad grid shows and takes the drop itself; released where
  // no pad took it, the drag is simply over.
  if (shell::drops_shielded(x, y, app.frame_time)) {
    if (released) s.dragged.reset();
    return;
  }
  const panels::Rect& a = app.regions.arrangement;
  const views::ArrangeShared& arranged = app.shared_views.arrange;
  // Track rows start where the arrangement laid them out (under the ruler and its strips); before
  // its first layout, under the ruler, the marker strip and, with a video, its strip.
  const float rows_top =
      !arranged.row_tops.empty()
          ? arranged.rows_top
          : a.top + arrange::k_ruler_height + arrange::k_marker_strip + (app.project->video ? 46.0f : 0.0f);
  // The open left panel wins where it overlaps the lanes, so letting go over the browser adds
  // nothing.
  const bool over_lanes = x >= a.left && x <= a.right && y >= rows_top && y <= a.bottom &&
                          !(app.panels.sounds_open && app.regions.left.contains({x, y}));
  LanesView view;
  view.lanes = {a.left, a.top, a.right, a.bottom};
  view.rows_top = rows_top;
  view.row_height = app.shared_views.arrange.track_height;
  view.view_start = app.shared_views.arrange.view_start;
  view.px_per_sec = app.shared_views.arrange.px_per_sec;
  view.snap = app.shared_views.arrange.snap;
  view.scroll_y = app.shared_views.arrange.vscroll;
  view.grid = app.shared_views.arrange.grid;
  // The laid-out tops are taken only when they fit the current track list: 3 tracks need 4
  // entries, the last being the position after the final row. A layout made for another number of
  // tracks is left out.
  if (arranged.row_tops.size() == app.project->tracks.size() + 1) view.row_tops = arranged.row_tops;
  // Worked out even when the pointer is elsewhere; the result counts only under over_lanes.
  const LaneDrop drop = lane_drop(*app.project, view, e, x, y);
  ImDrawList* p = ImGui::GetForegroundDrawList();
  std::string label = "Drag onto a track or empty space";
  // An effect over an insert slot of the mixer this frame goes on that slot's channel.
  std::optional<std::string> slot_target;
  const views::MixerShared& mixer = app.shared_views.mixer;
  // Slot rectangles stamped with another frame's time are ignored, so a mixer that was not laid
  // out this frame cannot catch the drop.
  if (is_effect_like(e) && mixer.effect_slots_time == app.frame_time) {
    for (const mixer::InsertTarget& z : mixer.effect_slots) {
      if (x < z.rect.left || x > z.rect.right || y < z.rect.top || y > z.rect.bottom) continue;
      slot_target = z.strip;
      const model::Track* t = app.project->track(z.strip);
      label = z.strip == "master" ? std::string("Add to Master") : "Add to " + (t ? t->name : std::string());
      p->AddRect(ImVec2(z.rect.left, z.rect.top), ImVec2(z.rect.right, z.rect.bottom), col(theme::k_accent),
                 0, 0, 1.5f);
      break;
    }
  }
  if (!slot_target && over_lanes) {
    label = drop.label;
    if (drop.track) {
      const auto& tracks = app.project->tracks;
      const auto it =
          std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == *drop.track; });
      const float top = view.row_top(static_cast<std::size_t>(it - tracks.begin()));
      // The highlight is cut to the visible rows. With rows_top 100, a row scrolled to top 80 and
      // 60 high is painted from 100 to 140.
      const float t0 = std::max(top, rows_top), t1 = std::min(top + view.row_height, a.bottom);
      p->AddRectFilled(ImVec2(a.left, t0), ImVec2(a.right, t1), col(theme::k_accent, 25));
      p->AddRect(ImVec2(a.left, t0), ImVec2(a.right, t1), col(theme::k_accent), 0, 0, 1.5f);
    } else if (!is_effect_like(e)) {
      const float last = view.row_top(app.project->tracks.size());
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow. In a very low panel with rows_top 100 and bottom 90, both bounds become
      // 100.
      const float ly = std::clamp(last, rows_top, std::max(rows_top, a.bottom - 4));
      p->AddLine(ImVec2(a.left, ly), ImVec2(a.right, ly), col(theme::k_accent), 2);
    }
  }
  // The card under the pointer.
  const float w = std::max(pw::text_width(e.name, 12.5f), pw::text_width(label, 11)) + 48;
  const float l = x + 14, t = y + 10;
  widgets::soft_shadow(p, ImVec2(l, t), ImVec2(l + w, t + 40), {ImVec2(0, 4), 12, 0, 110, 5});
  p->AddRectFilled(ImVec2(l, t), ImVec2(l + w, t + 40), col(k_fill), 5);
  widgets::hairline_outline(p, {l, t, l + w, t + 40}, col(k_outline), 5);
  widgets::paint_icon(p, static_cast<int>(widgets::icon_for_item(e.kind, e.id)),
                      {l + 10, t + 11, l + 28, t + 29}, theme::k_accent);
  pw::paint_text(p, pw::k_left_center, e.name, theme::k_text, {l + 36, t + 13}, 12.5f);
  pw::paint_text(p, pw::k_left_center, label, theme::k_text_dim, {l + 36, t + 28}, 11);

  // The release frame has run through all of the above too, so the drop acts on the target just
  // shown.
  if (!released) return;
  s.dragged.reset();
  // A slot has no place on the timeline, hence start 0.
  if (slot_target) return use_sound(app, e, slot_target, 0);
  if (!over_lanes) return;
  if (drop.track) return use_sound(app, e, drop.track, drop.time);
  // An effect needs an existing track, so below the last row it gets a hint; other sounds go on to
  // use_sound with no target.
  if (is_effect_like(e)) return app.show_status("Drop an effect on the track it should go on.", false);
  use_sound(app, e, std::nullopt, drop.time);
}

views::CommandSink::ReportingReply done_reply(std::string done) {
  // The text is moved into the reply, which outlives this call. The undo shortcut is looked up
  // when the answer arrives.
  return [done = std::move(done)](views::CommandSink& sink, const commands::CmdResult& r) {
    if (r) {
      sink.show_status(done + ". " + shortcuts::shortcut_text("undo") + " undoes it.", false);
      return;
    }
    sink.show_status(r.error(), true);
  };
}

}  // namespace app::sounds_ui
