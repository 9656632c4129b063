#pragma once
// The body of a hosted plugin in the inspector: a status card while it is not running, else
// its parameter list (read with "fx_params" about once a second and after every project
// change) with a filter. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"
#include "panels/geometry.h"

namespace app::views {
struct Snapshot;
class CommandSink;
class EngineReads;
}  // namespace app::views
namespace model {
struct Plugin;
}

namespace app::inspector {

// A hosted plugin that is not running: its state label, message and crashes.
struct ExtPluginStatus {
  std::string state;  // "Crashed", "Not responding" or "Switched off"
  std::string message;
  std::uint32_t crashes = 0;
};
// The status of a hosted device, none while it runs (statuses refreshed at most every 120 ms).
std::optional<ExtPluginStatus> ext_plugin_status(const views::EngineReads& engine,
                                                 std::string_view device_id);

struct InspectorState;

// The reply of "fx_params": stores the rows under the device.
void params_reply(const std::string& device_id, std::uint64_t generation, InspectorState& inspector,
                  const commands::CmdResult& result);

// The row above a hosted plugin's body: its window, the presets toggle and the isolation
// toggle; the y where the content below begins (the row's top + 36).
float plugin_header(views::CommandSink& sink, ::panels::Rect body, std::string_view track,
                    const model::Plugin& device);
// The line beside the status card's Reload button: "Try it again" for a plugin switched off,
// else how often it crashed in this session (nothing before its first crash).
std::string status_crash_text(const ExtPluginStatus& status);

// Draws the body of a hosted device in `body` (below the device header). `replies_pending`:
// commands of the application still await their replies (the status card's Reload waits).
void ext_body(const views::Snapshot& snapshot, views::CommandSink& sink, const views::EngineReads& engine,
              InspectorState& inspector, ::panels::Rect body, std::string_view track,
              const model::Plugin& device, bool replies_pending = false);

}  // namespace app::inspector

namespace app::presets_ui {

// The presets panel's open set (process-wide, behind its own mutex). Closing takes the id out
// when `open` says the panel is open; opening puts it in and forgets the device's list and
// browse note, so the panel opens afresh.
bool presets_open(std::string_view device_id);
void toggle_presets(bool open, std::string_view device_id);

}  // namespace app::presets_ui
