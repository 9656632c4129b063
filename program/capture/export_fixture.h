#pragma once
// The scripted export of a start-up run: the export window opened, and with --export-run its
// export started in the background so the capture shows it done or in progress. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/app/export_window.h"
#include "app/kit/shell/shell.h"

namespace app::app {
struct App;
}  // namespace app::app

namespace app::capture {

using ::app::app::App;

// The scripted export of a start-up run (--export mix|stems|targets|delivery with --export-run
// done|progress, or click|cancel to press the dialog's own buttons). Its folder, under this
// user's private temporary folder `temp` (platform::private_temp_dir):
// <temp>/tembrix-export-demo/<project name made file-name safe>/ Exports.
std::filesystem::path export_fixture_dir(const std::filesystem::path& temp, std::string_view project_name);
// The tab a run's word opens: "stems" the Stems tab, "targets" and "delivery" the Delivery tab,
// any other word the Mix tab.
export_ui::Tab export_fixture_tab(std::string_view kind);
// Sets the dialog up for the scripted export: the folder, the project's name as the title tag,
// the run mode, and real-time rendering for "progress" so the progress can be seen.
void prepare_export_fixture(export_ui::ExportDialog& dialog, std::string_view run_mode,
                            const std::filesystem::path& dir, std::string_view project_name);
// Opens the export dialog on the word's tab; with an --export-run word, empties the folder (a
// failure is ignored) and starts the dialog's export in the background.
void start_export_fixture(App& app);
// The pointer steps of the scripted clicks on the dialog's action button: hover, press,
// release, one a frame from `first`; nothing before or after.
std::optional<shell::RawEvent> export_click_step(std::uint32_t frame, std::uint32_t first,
                                                 panels::Rect button);
// The raw-input hook of the runs that press the dialog's own buttons: "click" presses Export
// once the dialog was drawn; "cancel" presses it, then Cancel once the export runs.
void export_fixture_input(App& app, shell::RawInput& input);

}  // namespace app::capture
