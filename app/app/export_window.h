#pragma once
// The export window hosted by the frame loop: shown while the top bar's Export toggle is on
// or an export runs. It starts a mix export in the background, follows its progress and can
// cancel it. Main thread.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/views/view_context.h"

namespace app::app {

struct App;

// The export window as a view object: shown, an export of its own button running, its error
// text. It draws from the frame's snapshot and the export slot's status and sends through the
// sink; its replies come back to it.
struct ExportState {
  bool export_open = false;
  bool export_busy = false;
  std::optional<std::string> export_error;

  // Draws the window "Export" (id "export_dialog") while shown or while an export runs, first
  // placed with its centre 10 points above the centre of the window. True while one runs.
  bool draw(const views::Snapshot& snapshot, views::CommandSink& sink, const nlohmann::json& status,
            float window_width, float window_height);
  // The reply of an export this window started (or a scripted run did).
  void on_reply(const commands::CmdResult& result);
};
ExportState& export_state(App& app);
const ExportState& export_state(const App& app);

// The progress line of an `export_status` result: "<Stage> — 42 %", or the outcome.
std::string export_progress_text(const nlohmann::json& status);
// Whether the status is of an export still running (or being cancelled).
bool export_running(const nlohmann::json& status);

// Reads the export slot's status, draws the export window's view and repaints every 33 ms
// while an export runs.
void export_window(App& app, float window_width, float window_height);

}  // namespace app::app
