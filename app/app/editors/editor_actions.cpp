/*
 * Carries out key and menu actions on the clip open in the lower editor tab. Each action first
 * checks that the editor tab and a fitting clip are there, except steps_action, which brings the
 * tab up itself. Note actions send a command through an AppSink, while warp marker actions go
 * through warp_ui with the marker selection and jobs kept in the audio editor's record. The bool
 * results tell the caller whether the key was used or should go on to something else. grid_nudged
 * supplies the grid step for marker nudges here and for clip nudges in the arrangement.
 */
#include "app/app/editors/editor_actions.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/layout/main_layout.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/editors/piano_roll.h"
#include "engine/model/project.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"

namespace app::editors {

void quantize_selected_notes(app::App& app) {
  // Only a MIDI clip open in the clip editor; anything else is left alone without a word.
  if (app.panels.lower_tab != layout::LowerTab::editor) return;
  const auto found = app::find_clip(*app.project, app.selection.selected_clip.value_or(""));
  if (!found || found->second->kind != model::ClipKind::midi) return;
  // The grid comes from the piano roll's own record, not from the arrangement's grid that the
  // nudges use.
  const PianoRollView& view = views::editor_tab_view(app.view_table).records().piano_roll;
  app::AppSink sink(app);
  sink.send("midi_quantize", with_selected_notes({{"clip", found->second->id}, {"grid", view.grid}},
                                                 app.selection.selected_notes));
}

// Stricter than quantize_selected_notes: the note area must have the focus, the panel must not be
// collapsed, and clip_editor must pick the piano roll for this clip. The pointer refers into the
// project, so use it before the project changes.
const model::Clip* focused_roll_clip(const app::App& app) {
  const app::Selection& sel = app.selection;
  if (!sel.notes_focus || app.panels.lower_tab != layout::LowerTab::editor || app.panels.lower_collapsed ||
      !sel.selected_clip || !app.project)
    return nullptr;
  const auto found = app::find_clip(*app.project, *sel.selected_clip);
  if (!found ||
      views::clip_editor(*app.project, sel, app.shared_views.editor, false) != views::ClipEditor::piano_roll)
    return nullptr;
  return found->second;
}

bool transpose_selected_notes(app::App& app, int semitones) {
  const model::Clip* clip = focused_roll_clip(app);
  if (clip == nullptr || app.selection.selected_notes.empty()) return false;
  // The notes were picked by hand: a clip that looks like drums is transposed too.
  app::AppSink sink(app);
  sink.send("midi_transpose",
            with_selected_notes({{"clip", clip->id}, {"semitones", semitones}, {"force", true}},
                                app.selection.selected_notes));
  return true;
}

bool delete_warp_markers(app::App& app) {
  AudioEditorState* st = &views::editor_tab_view(app.view_table).records().audio;
  // Markers belong to the clip they were selected on. If another clip is selected now, the markers
  // stay selected and the key goes on.
  if (st->warp.selection.empty() || app.panels.lower_tab != layout::LowerTab::editor ||
      !app.selection.selected_clip || st->warp.clip != app.selection.selected_clip)
    return false;
  // A moved-from vector has no guaranteed content, hence the explicit clear after the move.
  std::vector<double> taken = std::move(st->warp.selection);
  st->warp.selection.clear();
  app::AppViewIo io(app);
  warp_ui::start_warp_job(io.io(), st->warp, st->jobs, "clip_warp_marker_remove",
                          {{"clip", *app.selection.selected_clip}, {"src", taken}}, "Removing markers",
                          std::nullopt);
  return true;
}

double grid_nudged(const ::tempo::TempoMap& map, const tempo_ui::Grid& grid, double zoom, double pos,
                   bool later) {
  const tempo_ui::GridStep step = tempo_ui::grid_step(map, grid, zoom, pos);
  double beats = step.beats;
  // A bar has no fixed length in beats, so it is converted with the signature at pos: one bar of
  // 7/8 is 1 * 7 * 4 / 8 = 3.5 quarter notes. A denominator below 2 is taken as 1, which also
  // prevents division by zero.
  if (step.kind == tempo_ui::GridStep::Kind::bars) {
    const ::tempo::BarPos at = map.bar_beat_at_sec(pos);
    const double den = at.den < 2 ? 1.0 : static_cast<double>(at.den);
    beats = static_cast<double>(step.bars) * at.num * 4.0 / den;
  }
  // The step is added in beats, not seconds, so a tempo change within it is taken into account.
  return map.advance(pos, later ? beats : -beats);
}

// The result is signed. At a steady 120 BPM, a step of one beat gives 500 later and -500 earlier.
double grid_nudge_ms(const ::tempo::TempoMap& map, const tempo_ui::Grid& grid, double zoom, double pos,
                     bool later) {
  return (grid_nudged(map, grid, zoom, pos, later) - pos) * 1000.0;
}

bool nudge_warp_marker(app::App& app, bool later) {
  AudioEditorState* st = &views::editor_tab_view(app.view_table).records().audio;
  if (st->warp.selection.empty() || app.panels.lower_tab != layout::LowerTab::editor ||
      !app.selection.selected_clip || st->warp.clip != app.selection.selected_clip)
    return false;
  const auto found = app::find_clip(*app.project, *app.selection.selected_clip);
  if (!found) return false;
  const model::Clip& clip = *found->second;
  const auto view = warp_ui::warp_view(clip, *app.project);
  if (!view) return false;
  // Finds the earliest selected marker whatever the order of the selection. NaN is skipped because
  // it does not equal itself; if nothing usable remains, the infinity left here makes the function
  // return false.
  double first = std::numeric_limits<double>::infinity();
  for (double src : st->warp.selection)
    if (src == src) first = std::min(first, src);
  if (!std::isfinite(first)) return false;
  const ::tempo::TempoMap map = ::tempo::map_of(*app.project);
  // Turns the marker's source time into a project time. With the clip at 10 s, the marker mapped
  // to 3.5 and the clip's left edge mapped to 1.5, the position is 12 s.
  const double pos =
      clip.start + stretch::dst_at(view->state, first) - stretch::dst_at(view->state, view->src_left);
  const views::ArrangeShared& arrangement = app.shared_views.arrange;
  // One distance, measured at the earliest marker, is passed on for the whole selection, so the
  // markers are not each moved by a grid step of their own.
  const double ms = grid_nudge_ms(map, arrangement.grid, arrangement.px_per_sec, pos, later);
  app::AppViewIo io(app);
  warp_ui::nudge_markers(io.io(), st->warp, st->jobs, clip.id, view->state, ms);
  return true;
}

void steps_action(app::App& app) {
  // Without a selected clip (or on a drum track) the drum editor's view flips, else the
  // melodic editor's.
  const auto found = app::find_clip(*app.project, app.selection.selected_clip.value_or(""));
  // Drum and melodic clips have separate flags, so flipping the editor for one kind leaves the
  // other as it was.
  views::EditorShared& st = app.shared_views.editor;
  if (!found || app::is_drum_track(*found->first))
    st.drums_in_piano_roll = !st.drums_in_piano_roll;
  else
    st.melodic_in_step_grid = !st.melodic_in_step_grid;
  // The tab is brought up and expanded even if it was hidden, so that the flipped view can be
  // seen.
  app.panels.lower_tab = layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
}

}  // namespace app::editors
