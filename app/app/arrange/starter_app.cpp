/*
 * Applies the outcome of making a starter beat: on success it leaves the projects home for the
 * arrangement, with the new track and clip selected and the editor open.
 */
#include "app/app/arrange/starter_app.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/app/app.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/usage.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::arrange {

void on_beat_made(app::App& app, const BeatMade& r) {
  // A failure changes nothing here but the status line, so the home page and the old selection
  // stay as they were.
  if (r.error) {
    app.show_status("The beat could not be made: " + *r.error, true);
    return;
  }
  projects_ui::home_state(app).show_home = false;
  app.shared_views.arrange.fit_pending = true;
  app.selection.selected_track = r.track;
  app.selection.selected_clip = r.clip;
  // An older multiple selection or device would otherwise remain beside the new clip.
  app.selection.selected_clips.clear();
  app.selection.selected_device.reset();
  // Both settings are needed: the tab alone would stay hidden in a collapsed lower panel.
  app.panels.lower_tab = layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
  app.shared_views.arrange.peaks.clear();
  app::note_beat_started(app.shared_views.first_run, r.track, r.kit);
  app.show_status("Your beat is ready: press Space to play it, click the grid to change it", false);
}

}  // namespace app::arrange
