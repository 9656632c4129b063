// The views this build has, made for their slots in each application's table.
#include <memory>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/arrange/arrangement_view.h"
#include "app/arrange/video_lane.h"
#include "app/assistant/assistant_view.h"
#include "app/browser/plugin_browser.h"
#include "app/inspector/inspector_view.h"
#include "app/mixer/mixer_view.h"
#include "app/projects/files_panel.h"
#include "app/reference/reference_panel.h"
#include "app/sounds/sound_library.h"
#include "app/sounds/sounds_panel.h"
#include "app/views/editor_tab_view.h"
#include "app/views/lower_tabs.h"
#include "app/views/side_panels.h"
#include "app/views/view.h"
#include "app/views/view_state.h"

namespace app::views {
namespace {

using DrawFn = void (*)(app::App& app, const Area& area);

// A slot whose view still draws from the application object.
class AppDrawnView final : public View {
 public:
  // Adapts a plain draw function to the View interface. It ignores the ViewIo it is given, since
  // the function reads what it needs from App.
  AppDrawnView(app::App& app, DrawFn draw) : app_(app), draw_(draw) {}
  void draw(const ViewIo&, const Area& area) override { draw_(app_, area); }

 private:
  // Held by reference: the application must outlive the view, which sits in that application's own
  // view_table.
  app::App& app_;
  DrawFn draw_;
};

void sounds_view(app::App& app, const Area& area) {
  // The AppViewIo is a temporary that lives until the end of this statement, so what io() hands
  // out must not be kept beyond the call to sounds_panel.
  sounds::sounds_panel(app::AppViewIo(app).io(), sounds::sounds(app), area);
}

}  // namespace

// Gives each slot one view object, which the table then owns. Views that share state get
// references into app.shared_views or the video state here, so several views can work on the same
// data.
void make_views(app::App& app) {
  ViewTable& table = app.view_table;
  table.set(Slot::arrangement,
            std::make_unique<arrange::ArrangementView>(app.shared_views.arrange, video::state(app)));
  table.set(Slot::lower_mixer, std::make_unique<mixer::MixerView>(app.shared_views.mixer));
  table.set(Slot::lower_reference, std::make_unique<reference_ui::ReferenceView>());
  table.set(Slot::assistant_rail, std::make_unique<AssistantRailView>());
  table.set(Slot::inspector, std::make_unique<inspector::InspectorView>(app.shared_views));
  table.set(Slot::lower, std::make_unique<LowerPanelView>());
  // editor_tab_view makes this view itself when it finds none in the slot.
  table.set(Slot::lower_editor, std::make_unique<EditorTabView>());
  table.set(Slot::lower_plugins, std::make_unique<browser::PluginBrowserView>());
  table.set(Slot::assistant, std::make_unique<assistant_ui::AssistantPanelView>());
  table.set(Slot::project_files, std::make_unique<projects::FilesPanelView>());
  // Wraps a function that still takes App, so it can sit in the table beside the real view
  // classes.
  const auto drawn = [&](Slot slot, DrawFn draw) { table.set(slot, std::make_unique<AppDrawnView>(app, draw)); };
  drawn(Slot::sounds, &sounds_view);
}

}  // namespace app::views
