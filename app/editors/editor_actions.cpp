#include "app/editors/editor_actions.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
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

void steps_action(app::App& app) {
  const auto found = app::find_clip(*app.project, app.selection.clip.value_or(""));
  if (!found || found->second->kind != model::ClipKind::midi) {
    app.show_status("Select a MIDI clip to switch between steps and notes.", false);
    return;
  }
  views::EditorState& st = views::editor_state(app);
  if (app::is_drum_track(*found->first))
    st.drums_in_piano_roll = !st.drums_in_piano_roll;
  else
    st.melodic_in_step_grid = !st.melodic_in_step_grid;
  app.panels.lower_tab = layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
}

}  // namespace app::editors
