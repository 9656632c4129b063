#include "app/capture/export_fixture.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/commands.h"
#include "app/app/export_window.h"
#include "app/app/replies.h"
#include "engine/export/request.h"
#include "engine/platform/folders.h"

namespace app::capture {

using Json = nlohmann::json;

std::filesystem::path export_fixture_dir(const std::filesystem::path& temp, std::string_view project_name) {
  return temp / "tembrix-export-demo" / export_::sanitize(project_name) / "Exports";
}

std::pair<std::string, Json> export_fixture_command(std::string_view kind, std::string_view run_mode,
                                                    const std::filesystem::path& dir,
                                                    std::string_view project_name) {
  // In the background, so the run follows it through the export status like the window does.
  Json args = {{"background", true}};
  if (run_mode == "progress") args["realtime"] = true;
  if (kind == "stems") {
    args["dir"] = dir.string();
    return {"export_stems", std::move(args)};
  }
  if (kind == "targets" || kind == "delivery") {
    args["dir"] = dir.string();
    args["name"] = export_::sanitize(project_name);
    return {"export_targets", std::move(args)};
  }
  args["path"] = (dir / (export_::sanitize(project_name) + ".wav")).string();
  return {"export_mix", std::move(args)};
}

void start_export_fixture(App& app) {
  if (!app.startup.export_) return;
  app::export_state(app).export_open = true;
  if (!app.startup.export_run) return;
  const std::filesystem::path dir = export_fixture_dir(platform::temp_dir(), app.project->name);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir, ignored);
  auto [name, args] =
      export_fixture_command(*app.startup.export_, *app.startup.export_run, dir, app.project->name);
  app::export_state(app).export_busy = true;
  app::export_state(app).export_error.reset();
  send_command_threaded(app, name, std::move(args), &app::on_export_reply);
}

}  // namespace app::capture
