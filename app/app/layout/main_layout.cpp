/*
 * Builds the whole window in one pass. It first lets layout_step load or save the project's
 * layout, then turns the panel state into rectangles with compute_regions, draws a view into each
 * rectangle, and last handles the splitters. The splitters write new sizes into app.panels after
 * the regions are drawn, so a drag shows in the next frame. They also set layout_pending, which
 * layout_step reads to time the save.
 */
#include "app/app/layout/main_layout.h"

#include <imgui.h>

#include "app/app/app.h"
#include "app/app/layout/layout_record.h"
#include "app/app/layout/status_strip.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/features/transport/top_bar.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"

namespace app::layout {
namespace {

namespace theme = panels::theme;

// Rectangles under 2 points either way are skipped, which covers panels that are closed or
// squeezed to nothing.
void fill(panels::Rect r, theme::Color c) {
  if (r.width() < 2 || r.height() < 2) return;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                                            theme::packed(c));
}

// The AppViewIo is a temporary that lives until draw returns, so a view must not keep a reference
// to the io it is given.
void region(const char* id, panels::Rect r, views::Slot slot, app::App& app) {
  views::child_area(
      id, r, [&](const views::Area& area) { app.view_table.at(slot).draw(app::AppViewIo(app).io(), area); });
}

}  // namespace

// A 1-point line between panels: hover and drag grow it to 2 points (#6e757f hovered,
// #e3a545 dragged) and report the drag along its axis.
Split splitter(panels::Rect line, bool vertical, const char* name) {
  panels::Rect hit = line;
  if (vertical) {
    hit.left -= 3;
    hit.right += 3;
  } else {
    hit.top -= 3;
    hit.bottom += 3;
  }
  const widgets::Response r = widgets::sense(std::string("split_") + name, hit);
  panels::Rect drawn = line;
  theme::Color c = theme::k_line;
  if (r.hovered || r.held) {
    if (vertical) {
      drawn.left -= 0.5f;
      drawn.right += 0.5f;
    } else {
      drawn.top -= 0.5f;
      drawn.bottom += 0.5f;
    }
    c = r.held ? theme::k_accent : theme::k_text_faint;
    ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
  }
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(drawn.left, drawn.top), ImVec2(drawn.right, drawn.bottom),
                                            theme::packed(c));
  // The delta is 0 unless the line is held, so callers can take any other value as a drag in
  // progress.
  return {r.double_clicked, r.held ? (vertical ? r.drag_delta.x : r.drag_delta.y) : 0.0f};
}

void main_layout(app::App& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // ImGui reads the padding in Begin, so it is popped right after it and the windows inside keep
  // their own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();

  // Comes before the regions are computed, so a layout loaded for a new project already shapes
  // this frame. Any mouse button held down puts off the save.
  layout_step(app, ImGui::IsAnyMouseDown());
  const panels::Rect R{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
  fill(R, theme::k_window);
  // May change the panel state, so it has to run before compute_regions reads it.
  settle_left_panel(app.panels);
  const Regions g = compute_regions(app.panels, R, !app.project->tracks.empty());
  app.regions = g;

  // A window narrower than 2 points gets neither top bar nor status strip.
  if (R.width() >= 2) {
    fill(g.top_bar, theme::k_bar);
    views::child_area("transport", g.top_bar,
                      [&](const views::Area& a) { transport::top_bar(app::AppViewIo(app).io(), a.rect); });
    views::child_area("status", g.status,
                      [&](const views::Area& a) { status_strip(app::AppViewIo(app).io(), a.rect); });
  }
  if (g.left_width > 0) {
    fill(g.left, theme::k_panel);
    region(app.panels.files_open ? "left_files" : "left_sounds", g.left,
           app.panels.files_open ? views::Slot::project_files : views::Slot::sounds, app);
  }
  if (app.panels.assistant_open) {
    // When space is short the assistant is drawn as a rail while panels.rail keeps the user's
    // choice, so the full panel returns once there is room.
    const bool rail = app.panels.rail || g.squeezed;
    region(rail ? "assistant_rail" : "assistant", g.right,
           rail ? views::Slot::assistant_rail : views::Slot::assistant, app);
  }
  // The home screen takes the arrangement's rectangle and comes first, whatever arrangement_drawn
  // says. Its action is carried out only after projects_home has returned.
  if (projects_ui::home_state(app).show_home) {
    fill(g.arrangement, theme::k_window);
    views::child_area("projects_home", g.arrangement, [&](const views::Area& area) {
      app::AppViewIo io(app);
      if (auto action = firstrun::projects_home(io.io(), projects_ui::home_state(app), area))
        projects_ui::carry_out(app, *action);
    });
  } else if (g.arrangement_drawn) {
    fill(g.arrangement, theme::k_window);
    region("arrange", g.arrangement, views::Slot::arrangement, app);
  }
  region("lower", g.lower, views::Slot::lower, app);

  // Splitters, after every region.
  if (g.left_width > 0) {
    const Split s = splitter({g.left.right - 1, g.body.top, g.left.right, g.body.bottom}, true, "left");
    if (s.delta != 0) {
      // The width as drawn is passed along with the delta, since it can differ from the one stored
      // in the panels.
      drag_left(app.panels, g.left_width, s.delta);
      // Each frame of movement restarts the save pause, so it counts from the last movement of the
      // drag.
      app.layout_pending = app.frame_time;
    }
    // No pause is set here: if the width changed, layout_step finds the difference in the next
    // frame and starts it.
    if (s.double_clicked) app.panels.left_width = k_left_width;
  }
  // A rail has a fixed look and no splitter, whether it was chosen or forced by a lack of space.
  if (app.panels.assistant_open && !app.panels.rail && !g.squeezed) {
    const Split s = splitter({g.right.left, g.body.top, g.right.left + 1, g.body.bottom}, true, "right");
    if (s.delta != 0) {
      drag_right(app.panels, g.right_width, s.delta);
      app.layout_pending = app.frame_time;
    }
    if (s.double_clicked) app.panels.right_width = k_right_width;
  }
  // Neither a collapsed nor a full-height lower panel has an edge to drag.
  if (!app.panels.lower_collapsed && !app.panels.lower_full) {
    const Split s = splitter({g.middle.left, g.lower.top, g.middle.right, g.lower.top + 1}, false, "lower");
    if (s.delta != 0) {
      drag_lower(app.panels, g.lower_height, s.delta, g.body.height());
      app.layout_pending = app.frame_time;
    }
    if (s.double_clicked) app.panels.lower_height = k_lower_height;
  }
  ImGui::End();
}

}  // namespace app::layout
