#pragma once
// The export window hosted by the frame loop: shown while the top bar's Export toggle is on
// or an export runs. It starts a mix export in the background, follows its progress and can
// cancel it. Main thread.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace app::app {

struct App;

// The progress line of an `export_status` result: "<Stage> — 42 %", or the outcome.
std::string export_progress_text(const nlohmann::json& status);
// Whether the status is of an export still running (or being cancelled).
bool export_running(const nlohmann::json& status);

// Reads the export status and draws the window "Export" (id "export_dialog"), first placed
// with its centre 10 points above the centre of the window; repaints every 33 ms while an
// export runs.
void export_window(App& app, float window_width, float window_height);

// The scripted export of a start-up run (--export mix|stems|targets|delivery with --export-run
// done|progress). Its folder: <temp>/tembrix-export-demo/<project name made file-name safe>/
// Exports.
std::filesystem::path export_fixture_dir(const std::filesystem::path& temp, std::string_view project_name);
// The command and its arguments: "stems" writes stems, "targets" and "delivery" the delivery
// targets, any other word the mix (as "<name>.wav" in the folder); always in the background,
// and "progress" renders in real time so the progress can be seen.
std::pair<std::string, nlohmann::json> export_fixture_command(std::string_view kind,
                                                              std::string_view run_mode,
                                                              const std::filesystem::path& dir,
                                                              std::string_view project_name);
// Opens the export window; with an --export-run word, empties the folder (a failure is
// ignored) and starts the export in the background.
void start_export_fixture(App& app);

}  // namespace app::app
