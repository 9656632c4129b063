/*
 * Draws the lower panel and decides which editor the selected clip opens in. Both draw functions
 * ask clip_editor; its answer sets the editor tab's label and, through lower_tab_need, whether the
 * inspector fits beside the content or has to replace it. lower_tabs draws the bar first and
 * writes clicks straight into the shared PanelState and EditorShared, then lays out the content
 * from the updated values. The content is drawn through draw_view, and editor_tab is what the
 * lower_editor slot's view calls.
 */
#include "app/app/views/lower_tabs.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "app/app/layout/main_layout.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/editors/piano_roll.h"
#include "app/features/editors/step_grid.h"
#include "app/features/editors/vocal_notes.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/views/shared_views.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"

namespace app::views {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using layout::LowerTab;

constexpr theme::Color k_lower_fill = theme::rgb(0x19, 0x1b, 0x1e);
constexpr theme::Color k_tab_bar = theme::rgb(0x20, 0x23, 0x27);
// The same 450 is the inspector's least width in lower_inspector_width. Change both together, or a
// panel that passes the narrow test could have too little room for the two side by side.
constexpr float k_inspector_room = 450;

}  // namespace

void editor_tab(const ViewIo& io, EditorShared& st, const ClipEditorRecords& editors, const Area& a) {
  ImDrawList* p = a.painter;
  const panels::Rect& r = a.rect;
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_window));
  // Without the application's note selection the editors change a note set of their own.
  std::vector<std::size_t> own_notes;
  bool own_focus = false;
  std::vector<std::size_t>& notes = io.requests.selected_notes() ? *io.requests.selected_notes() : own_notes;
  bool& focus = io.requests.notes_focus() ? *io.requests.notes_focus() : own_focus;
  // The last place clicked decides what cut, copy and paste act on: a press in the editor gives
  // its notes the focus; a press in the clip lanes takes it away (they say so themselves). A
  // click in an open menu (the roll's own Copy) leaves it as it is.
  const ImGuiIO& mouse = ImGui::GetIO();
  // With both popup flags ImGui ignores the id and reports whether any popup is open. The test
  // comes before the return for a missing clip, so a press in the empty editor takes the focus
  // too.
  if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
      r.contains({mouse.MousePos.x, mouse.MousePos.y}))
    focus = true;
  // Fixed for the rest of this draw: a switch made below changes the stored choice and shows on
  // the next draw.
  const ClipEditor editor =
      clip_editor(io.snap.project, io.snap.selection, st, io.requests.audio_editor_shows_notes());
  const float cx = r.center().x, cy = r.center().y;
  if (editor == ClipEditor::none) {
    pw::paint_text(p, pw::k_center, "No clip selected", theme::k_text_dim, {cx, cy - 8}, 12.5f);
    pw::paint_text(
        p, pw::k_center,
        "Select a clip in the arrangement. Double-click an instrument track to create a MIDI clip.",
        theme::k_text_faint, {cx, cy + 10}, 11.0f);
    return;
  }
  // The result pairs the track (first) with the clip (second). clip_editor has just found the same
  // clip, so the fallback id is there to keep the expression valid without a selection.
  if (const auto found = app::find_clip(io.snap.project, io.snap.selection.selected_clip.value_or(""))) {
    if (editor == ClipEditor::piano_roll)
      editors::piano_roll(io, editors.piano_roll, {notes, focus}, a, *found->first, *found->second);
    if (editor == ClipEditor::step_grid)
      pattern_ui::step_grid(io, editors.step_grid, a, *found->first, *found->second);
    // Sent on every draw that gets here, not just on a change, so moving to a clip with another
    // editor turns it off again.
    io.requests.set_vocal_editor_active(editor == ClipEditor::notes);
    // The hooks below capture the request sink by reference. AppViewIo makes that sink for one
    // call, so an editor must not keep its hooks after this draw.
    AppRequests& requests = io.requests;
    const auto set_notes_view = [&requests](bool on) { requests.set_audio_editor_shows_notes(on); };
    const auto peaks = [&requests](const std::string& asset) { return requests.audio_peaks(asset); };
    if (editor == ClipEditor::notes) {
      editors::VocalNotesHooks hooks;
      hooks.peaks = peaks;
      hooks.set_notes_view = set_notes_view;
      editors::vocal_notes_editor(io, editors.vocal_notes, hooks, notes, a, *found->first, *found->second);
    }
    if (editor == ClipEditor::audio) {
      editors::AudioEditorHooks hooks;
      hooks.peaks = peaks;
      std::tie(hooks.warp.snap, hooks.warp.grid) = requests.arrangement_snap();
      hooks.warp.focus = focus;
      hooks.warp.peaks_ready = [&requests](const std::string& asset) {
        return requests.audio_peaks_ready(asset);
      };
      hooks.set_notes_view = set_notes_view;
      editors::audio_clip_editor(io, editors.audio, hooks, a, *found->first, *found->second);
    }
  }
  // The Steps and Piano Roll switch belongs to these two editors; the audio editors get
  // set_notes_view among their hooks instead.
  if (editor != ClipEditor::piano_roll && editor != ClipEditor::step_grid) return;
  if (r.width() < 520) return;
  // Drawn after the editor so that it lies on top. With r.right at 1000 the switch spans 830 to
  // 992 and its backing 824 to 998.
  const panels::Rect sw{r.right - 170, r.top + 4, r.right - 8, r.top + 25};
  p->AddRectFilled(ImVec2(sw.left - 6, sw.top - 3), ImVec2(sw.right + 6, sw.bottom + 3),
                   theme::packed(k_lower_fill));
  static const std::array<std::string, 2> k_options{"Steps", "Piano Roll"};
  const bool piano = editor == ClipEditor::piano_roll;
  const auto chosen =
      inspector::panels::segmented("steps_switch", sw, k_options, piano ? 1 : 0, theme::k_accent);
  // segmented returns just the chosen index, so a second sensor over the same rect, under its own
  // id, supplies the hover for the tooltip.
  const widgets::Response tip = widgets::sense("steps_switch_tip", sw);
  shortcuts::hover_with_shortcut(tip, "steps");
  if (!chosen) return;
  // Looked up again because the editor drawn in between may have changed the selection or removed
  // the clip.
  const auto found = app::find_clip(io.snap.project, io.snap.selection.selected_clip.value_or(""));
  if (!found) return;
  // The choice is kept per kind of track, not per clip. The flags have opposite senses: picking
  // Piano Roll (1) sets drums_in_piano_roll on a drum track, but clears melodic_in_step_grid on
  // another.
  if (app::is_drum_track(*found->first))
    st.drums_in_piano_roll = *chosen == 1;
  else
    st.melodic_in_step_grid = *chosen == 0;
}

ClipEditor clip_editor(const model::Project& project, const app::Selection& selection, const EditorShared& st,
                       bool audio_notes) {
  if (!selection.selected_clip) return ClipEditor::none;
  const auto found = app::find_clip(project, *selection.selected_clip);
  // The selection can name a clip that is no longer in the project; that counts as no selection.
  if (!found) return ClipEditor::none;
  if (found->second->kind == model::ClipKind::audio)
    return audio_notes ? ClipEditor::notes : ClipEditor::audio;
  // With both flags false, drum tracks open in the step grid and other tracks in the piano roll.
  const bool step = app::is_drum_track(*found->first) ? !st.drums_in_piano_roll : st.melodic_in_step_grid;
  return step ? ClipEditor::step_grid : ClipEditor::piano_roll;
}

std::string editor_tab_label(ClipEditor editor) {
  switch (editor) {
    case ClipEditor::piano_roll:
      return "Piano Roll";
    case ClipEditor::step_grid:
      return "Step Grid";
    case ClipEditor::audio:
    case ClipEditor::notes:
      return "Audio Editor";
    case ClipEditor::none:
      break;
  }
  return "Editor";
}

// The is_object test must come before value(), which throws on json that is not an object;
// lower_tabs passes null when the project has no references.
std::string reference_tab_label(const model::Project& project, const nlohmann::json& monitor) {
  const bool on_air = !project.references.empty() && monitor.is_object() &&
                      monitor.value("listening", std::string()) == "reference";
  return on_air ? "Reference (on air)" : "Reference";
}

// The comparison is strict, so an exact fit is not narrow. The mixer needs 400: at 850 wide, 400 >
// 400 is false and the inspector fits beside it, while at 849 the panel is narrow.
bool lower_panel_narrow(const layout::PanelState& panels, ClipEditor editor, float width) {
  return lower_tab_need(panels.lower_tab, editor) > width - k_inspector_room;
}

// The inspector_in_place flag is a wish that counts only under these conditions. It stays set when
// the panel grows wide or folds, and takes effect again once they hold.
bool inspector_shown_in_place(const layout::PanelState& panels, const EditorShared& st, ClipEditor editor,
                              float width) {
  return lower_panel_narrow(panels, editor, width) && panels.inspector_open && st.inspector_in_place &&
         !panels.lower_collapsed;
}

// The editor argument matters for the editor tab alone, where no clip counts like a MIDI editor:
// 620.
float lower_tab_need(LowerTab tab, ClipEditor e) {
  switch (tab) {
    case LowerTab::mixer:
      return 400;
    case LowerTab::plugins:
      return 440;
    case LowerTab::reference:
      return 720;
    case LowerTab::editor:
      break;
  }
  return e == ClipEditor::audio || e == ClipEditor::notes ? 912 : 620;
}

float lower_inspector_width(const layout::PanelState& panels, const EditorShared& st, ClipEditor editor,
                            float width) {
  if (!panels.inspector_open) return 0;
  if (lower_panel_narrow(panels, editor, width))
    return inspector_shown_in_place(panels, st, editor, width) ? width : 0;
  // std::clamp is undefined when its upper bound is below the lower one, which the outer max
  // prevents. For a piano roll in a panel 1080 wide the bound is min(1080 - 620, 620) = 460, so a
  // saved 600 is drawn as 460 while the saved value stays as it was.
  return std::clamp(panels.inspector_width, 450.0f,
                    std::max(std::min(width - lower_tab_need(panels.lower_tab, editor), 620.0f), 450.0f));
}

void LowerPanelView::draw(const ViewIo& io, const Area& area) { lower_tabs(io, io.shared.editor, area); }

void lower_tabs(const ViewIo& io, EditorShared& st, const Area& a) {
  ImDrawList* p = a.painter;
  const panels::Rect& r = a.rect;
  const float T = r.top, w = r.width();
  layout::PanelState& panels = io.requests.panel_layout();
  const ClipEditor editor =
      clip_editor(io.snap.project, io.snap.selection, st, io.requests.audio_editor_shows_notes());
  p->AddRectFilled(ImVec2(r.left, T), ImVec2(r.right, r.bottom), theme::packed(k_lower_fill));
  p->AddRectFilled(ImVec2(r.left, T), ImVec2(r.right, T + 27), theme::packed(k_tab_bar));
  const float bar_line = widgets::hairline_at(T + 27);
  p->AddLine(ImVec2(r.left, bar_line), ImVec2(r.right, bar_line), theme::packed(theme::k_line));
  const float cy = T + 13.5f;

  const bool narrow = lower_panel_narrow(panels, editor, w);
  const bool in_place = inspector_shown_in_place(panels, st, editor, w);
  struct Tab {
    LowerTab tab;
    std::string label;
    const char* action;
  };
  // The engine is asked only when the project has references; otherwise a null json gives the
  // plain label.
  const std::string reference_label = reference_tab_label(
      io.snap.project, io.snap.project.references.empty() ? nlohmann::json() : io.reads.reference_monitor());
  const Tab tabs[] = {{LowerTab::mixer, "Mixer", "mixer"},
                      {LowerTab::editor, editor_tab_label(editor), "editor"},
                      {LowerTab::plugins, "Plugins", "plugins"},
                      {LowerTab::reference, reference_label, "reference"}};
  float x = r.left + 6;
  for (const Tab& tab : tabs) {
    const float tw = 26 + pw::text_width(tab.label, 12.0f);
    const panels::Rect tr{x, T, x + tw, T + 27};
    // The id comes from the action name, not the label, so the editor tab stays the same widget to
    // ImGui when its label changes from Piano Roll to Step Grid.
    ImGui::PushID(tab.action);
    const widgets::Response resp = widgets::sense("tab", tr);
    ImGui::PopID();
    // While the inspector fills the panel no tab looks active, so a click on the current tab
    // brings its content back instead of folding the panel.
    const bool looks_active = panels.lower_tab == tab.tab && !in_place;
    if (looks_active && !panels.lower_collapsed) {
      p->AddRectFilled(ImVec2(tr.left, tr.top), ImVec2(tr.right, tr.bottom), theme::packed(k_lower_fill));
      p->AddRectFilled(ImVec2(tr.left, tr.top), ImVec2(tr.right, tr.top + 2), theme::packed(theme::k_text));
    }
    pw::paint_text(p, pw::k_center, tab.label,
                   looks_active || resp.hovered ? theme::k_text : theme::k_text_dim, {tr.center().x, cy},
                   12.0f, looks_active ? 510 : 400);
    shortcuts::hover_with_shortcut(resp, tab.action);
    if (resp.clicked) {
      // A click on the active tab toggles the fold; a click on another opens the panel. With Mixer
      // showing, clicking Mixer folds it, and clicking Plugins then unfolds it on Plugins. This
      // must run before lower_tab is overwritten only in meaning: looks_active holds the state
      // from before the click.
      panels.lower_collapsed = looks_active ? !panels.lower_collapsed : false;
      panels.lower_tab = tab.tab;
      st.inspector_in_place = false;
      io.requests.layout_changed();
    }
    x += tw + 2;
  }

  // The inspector chip, then the full-height and fold buttons.
  const bool insp_on = narrow ? in_place : panels.inspector_open;
  const widgets::Response insp = widgets::chip("insp_toggle", {r.right - 90, T + 4, r.right - 6, T + 23},
                                               "Inspector", insp_on, theme::k_text_dim);
  shortcuts::hover_with_shortcut(insp, "inspector");
  if (insp.clicked) {
    if (narrow) {
      // A flag left over from when the inspector was closed counts as off, so the first press
      // shows the inspector. In a narrow panel the chip swaps content and inspector and leaves
      // inspector_open true.
      st.inspector_in_place = !(panels.inspector_open && st.inspector_in_place);
      panels.lower_collapsed = false;
      panels.inspector_open = true;
    } else {
      panels.inspector_open = !panels.inspector_open;
    }
    io.requests.layout_changed();
  }
  ImGui::PushID("lower");
  const widgets::Response full =
      widgets::icon("full", {r.right - 120, T + 3, r.right - 96, T + 24},
                    static_cast<int>(widgets::Icon::Expand), panels.lower_full, theme::k_text);
  const widgets::Response fold =
      widgets::icon("fold", {r.right - 146, T + 3, r.right - 122, T + 24},
                    static_cast<int>(widgets::Icon::Fold), panels.lower_collapsed, theme::k_text);
  ImGui::PopID();
  shortcuts::hover_with_shortcut(full, "lower_full");
  shortcuts::hover_with_shortcut(fold, "lower_fold");
  if (full.clicked) io.requests.run_action("lower_full");
  if (fold.clicked) io.requests.run_action("lower_fold");

  // The tab's view may change the layout and the selection: read both again.
  if (panels.lower_collapsed) return;
  const float i = lower_inspector_width(
      panels, st, clip_editor(io.snap.project, io.snap.selection, st, io.requests.audio_editor_shows_notes()),
      w);
  // The content starts below the 27-point bar and its line. With the inspector in place i equals
  // the panel's width, so the content is 0 wide and the test below skips it.
  const panels::Rect content{r.left, T + 28, r.right - i, r.bottom};
  if (content.width() > 2) {
    child_area("lower_main", content, [&io, &panels](const Area& m) {
      switch (panels.lower_tab) {
        case LowerTab::mixer:
          io.requests.draw_view(Slot::lower_mixer, m);
          break;
        case LowerTab::plugins:
          io.requests.draw_view(Slot::lower_plugins, m);
          break;
        case LowerTab::editor:
          io.requests.draw_view(Slot::lower_editor, m);
          break;
        case LowerTab::reference:
          io.requests.draw_view(Slot::lower_reference, m);
          break;
      }
    });
  }
  if (i <= 0) return;
  child_area("lower_insp", {r.right - i, T + 28, r.right, r.bottom},
             [&io](const Area& area) { io.requests.draw_view(Slot::inspector, area); });
  // In place, the inspector has no neighbour to be resized against, so there is no splitter.
  if (narrow) return;
  const layout::Split s = layout::splitter({r.right - i, T + 28, r.right - i + 1, r.bottom}, true, "insp");
  if (s.delta != 0) {
    // Passes the width as drawn, i, which the clamp can make differ from the saved one.
    layout::drag_inspector(panels, i, s.delta);
    io.requests.layout_changed();
  }
  if (s.double_clicked) panels.inspector_width = layout::k_inspector_width;
}

}  // namespace app::views
