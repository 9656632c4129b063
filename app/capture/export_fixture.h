#pragma once
// The scripted export of a start-up run: the export window opened, and with --export-run its
// export started in the background so the capture shows it done or in progress. Main thread.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace app::app {
struct App;
}  // namespace app::app

namespace app::capture {

using ::app::app::App;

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

}  // namespace app::capture
