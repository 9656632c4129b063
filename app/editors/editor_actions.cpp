/*
 * Runs editor actions on the selected clip. Each one checks its preconditions first: the two MIDI
 * actions explain a refusal in the status line, while the marker deletion returns false so that
 * its caller can try something else. Edits to the project go out as commands; the step grid switch
 * changes view state alone.
 */
#include "app/editors/editor_actions.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/editors/audio_editor.h"
#include "app/editors/piano_roll.h"
#include "app/layout/main_layout.h"
#include "app/views/lower_tabs.h"
#include "engine/model/project.h"

namespace app::editors {

void quantize_action(app::App& app) {
  const auto found = app::find_clip(*app.project, app.selection.clip.value_or(""));
  if (!found || found->second->kind != model::ClipKind::midi) {
    app.show_status("Select a MIDI clip to quantize its notes.", false);
    return;
  }
  const PianoRollView& view = app.view_states.read<PianoRollView>();
  app::AppSink sink(app);
  sink.send("midi_quantize",
            with_selected_notes({{"clip", found->second->id}, {"grid", view.grid}}, app.selection.notes));
}

bool delete_warp_markers(app::App& app) {
  AudioEditorState* st = app.view_states.find<AudioEditorState>();
  // The marker selection is kept apart from the clip selection and may belong to another clip, so
  // the two clip ids must match before anything is removed.
  if (st == nullptr || st->warp.selection.empty() || app.panels.lower_tab != layout::LowerTab::editor ||
      !app.selection.clip || st->warp.clip != app.selection.clip)
    return false;
  std::vector<double> taken = std::move(st->warp.selection);
  // A moved-from vector has unspecified contents; clearing it makes sure that a second Delete does
  // not send the same markers again.
  st->warp.selection.clear();
  app::AppViewIo io(app);
  start_warp_job(io.io(), st->warp, st->jobs, "clip_warp_marker_remove",
                 {{"clip", *app.selection.clip}, {"src", taken}}, "Removing markers", std::nullopt);
  return true;
}

void steps_action(app::App& app) {
  const auto found = app::find_clip(*app.project, app.selection.clip.value_or(""));
  if (!found || found->second->kind != model::ClipKind::midi) {
    app.show_status("Select a MIDI clip to switch between steps and notes.", false);
    return;
  }
  views::EditorState& st = views::editor_state(app);
  // Drum and melodic tracks have separate flags, so switching one kind leaves the other as it was.
  if (app::is_drum_track(*found->first))
    st.drums_in_piano_roll = !st.drums_in_piano_roll;
  else
    st.melodic_in_step_grid = !st.melodic_in_step_grid;
  app.panels.lower_tab = layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
}

}  // namespace app::editors
