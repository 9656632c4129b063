// The views this build has, made for their slots in each application's table.
#include <memory>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/arrange/arrangement_view.h"
#include "app/arrange/video_lane.h"
#include "app/assistant/assistant_view.h"
#include "app/browser/plugin_browser.h"
#include "app/editors/audio_editor.h"
#include "app/editors/piano_roll.h"
#include "app/editors/step_grid.h"
#include "app/editors/vocal_notes.h"
#include "app/inspector/inspector_view.h"
#include "app/mixer/mixer_view.h"
#include "app/projects/files_panel.h"
#include "app/reference/reference_panel.h"
#include "app/sounds/sound_library.h"
#include "app/sounds/sounds_panel.h"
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
  AppDrawnView(app::App& app, DrawFn draw) : app_(app), draw_(draw) {}
  void draw(const ViewIo&, const Area& area) override { draw_(app_, area); }

 private:
  app::App& app_;
  DrawFn draw_;
};

void sounds_view(app::App& app, const Area& area) {
  sounds::sounds_panel(app::AppViewIo(app).io(), sounds::sounds(app), area);
}

void files_view(app::App& app, const Area& area) {
  projects::project_files_panel(app::AppViewIo(app).io(), projects::files_panel_state(app), area);
}

void lower_view(app::App& app, const Area& area) {
  lower_tabs(app::AppViewIo(app).io(), editor_state(app), area);
}

// The editor tab's.
void editor_view(app::App& app, const Area& area) {
  ViewStates& records = app.view_states;
  editor_tab(app::AppViewIo(app).io(), editor_state(app),
             {records.of<editors::PianoRollView>(), records.of<editors::StepGridState>(),
              records.of<editors::VocalNotesState>(), records.of<editors::AudioEditorState>()},
             area);
}

// The assistant view (panels).
void assistant_view(app::App& app, const Area& area) {
  assistant_ui::assistant_view(app::AppViewIo(app).io(), assistant_ui::view_state(app), area);
}

}  // namespace

void make_views(app::App& app) {
  ViewTable& table = app.view_table;
  table.set(Slot::arrangement,
            std::make_unique<arrange::ArrangementView>(app.shared_views.arrange, video::state(app)));
  table.set(Slot::lower_mixer, std::make_unique<mixer::MixerView>(app.shared_views.mixer));
  table.set(Slot::lower_reference, std::make_unique<reference_ui::ReferenceView>());
  table.set(Slot::assistant_rail, std::make_unique<AssistantRailView>());
  table.set(Slot::inspector, std::make_unique<inspector::InspectorView>(app.shared_views));
  const auto drawn = [&](Slot slot, DrawFn draw) { table.set(slot, std::make_unique<AppDrawnView>(app, draw)); };
  drawn(Slot::lower, &lower_view);
  drawn(Slot::lower_editor, &editor_view);
  drawn(Slot::lower_plugins, &browser::plugin_browser);
  drawn(Slot::sounds, &sounds_view);
  drawn(Slot::project_files, &files_view);
  drawn(Slot::assistant, &assistant_view);
}

}  // namespace app::views
