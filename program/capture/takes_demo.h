#pragma once
// The takes demo (--demo with --select takes): four sung passes of the demo song's verse, each
// with one planted flaw, imported as stacked clips on the vocal track, gathered into a take
// group named "Lead Vox verse", comped automatically and one take rated, so the take lanes can
// be shown without recording. Runs on the calling thread before the window opens.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace app::takes_ui {

// `vocal`: the demo's vocal track (id or name); the pass files go into `folder` (the demo
// song's folder). A failure is "demo has no vocal track", "no clip id", "no group", a write
// error, or "<command>: <the engine's message>".
util::Status run_takes_demo(engine::Engine& engine, const std::optional<std::string>& vocal,
                            const std::filesystem::path& folder);

// "<command>: <message>".
std::string command_error(std::string_view command, std::string_view message);

}  // namespace app::takes_ui

namespace app::capture {

// "tembrix-demo-takes" in this user's private temporary folder (platform::private_temp_dir),
// made when missing: where an unsaved demo's passes go. The folder error when it cannot be made.
util::Result<std::filesystem::path> takes_demo_folder();

}  // namespace app::capture
