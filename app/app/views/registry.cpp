// The views this build has, made for their slots in each application's table.
#include "app/app/views/registry.h"

#include <memory>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/projects/files_panel.h"
#include "app/app/reference/reference_panel.h"
#include "app/app/views/editor_tab_view.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/arrange/video_lane.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/browser/plugin_browser.h"
#include "app/features/inspector/inspector_view.h"
#include "app/features/mixer/mixer_view.h"
#include "app/features/sounds/sounds_panel.h"
#include "app/features/views/side_panels.h"
#include "app/kit/views/view.h"

namespace app::views {

// Fills the application's view table, giving ownership of one newly made view to each slot set
// here. Most views are built without arguments. The arrangement, mixer and inspector views are
// built from parts of app.shared_views, and the arrangement also from video_ui::state(app), so
// that state has to exist before this runs.
void make_views(app::App& app) {
  ViewTable& table = app.view_table;
  table.set(Slot::arrangement,
            std::make_unique<arrange::ArrangementView>(app.shared_views.arrange, video_ui::state(app)));
  table.set(Slot::lower_mixer, std::make_unique<mixer::MixerView>(app.shared_views.mixer));
  table.set(Slot::lower_reference, std::make_unique<reference_ui::ReferenceView>());
  table.set(Slot::assistant_rail, std::make_unique<AssistantRailView>());
  // The inspector is handed the whole of shared_views, where the arrangement and the mixer get
  // just their own member of it. A change to another member can therefore reach the inspector too.
  table.set(Slot::inspector, std::make_unique<inspector::InspectorView>(app.shared_views));
  table.set(Slot::lower, std::make_unique<LowerPanelView>());
  table.set(Slot::lower_editor, std::make_unique<EditorTabView>());
  table.set(Slot::lower_plugins, std::make_unique<browser::PluginBrowserView>());
  table.set(Slot::assistant, std::make_unique<assistant::AssistantPanelView>());
  table.set(Slot::project_files, std::make_unique<projects_ui::FilesPanelView>());
  table.set(Slot::sounds, std::make_unique<sounds_ui::SoundsView>());
}

}  // namespace app::views
