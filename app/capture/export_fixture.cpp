/*
 * Turns the start-up options into an opened export window and, when a run word is present, a
 * running export. start_export_fixture drives the other functions in a fixed order: open the
 * dialog on the tab for the kind, empty the output folder, fill in the dialog, then start.
 */
#include "app/capture/export_fixture.h"

#include "app/app/app.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/platform/folders.h"

namespace app::capture {

std::filesystem::path export_fixture_dir(const std::filesystem::path& temp, std::string_view project_name) {
  return temp / "tembrix-export-demo" / export_::sanitize(project_name) / "Exports";
}

export_ui::Tab export_fixture_tab(std::string_view kind) {
  if (kind == "stems") return export_ui::Tab::stems;
  if (kind == "targets" || kind == "delivery") return export_ui::Tab::delivery;
  return export_ui::Tab::mix;
}

void prepare_export_fixture(export_ui::ExportDialog& dialog, std::string_view run_mode,
                            const std::filesystem::path& dir, std::string_view project_name) {
  dialog.dir = dir.string();
  dialog.title = std::string(project_name);
  dialog.run_mode = std::string(run_mode);
  // An exact match: "done" or any other word leaves real-time rendering off.
  dialog.realtime = run_mode == "progress";
}

void start_export_fixture(App& app) {
  if (!app.startup.export_) return;
  export_ui::open_export_dialog(app, export_fixture_tab(*app.startup.export_));
  if (!app.startup.export_run) return;
  const std::filesystem::path dir = export_fixture_dir(platform::temp_dir(), app.project->name);
  // The overload with an error code reports file system errors instead of throwing, so a folder
  // that cannot be removed does not end the start-up.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  prepare_export_fixture(export_ui::dialog_of(app), *app.startup.export_run, dir, app.project->name);
  export_ui::start_export(app);
}

}  // namespace app::capture
