#pragma once
// The start-up of the application role without a window: the engine, the project folder,
// the control port, the demo project and the --cmd commands, then, for a run that asked for
// no --cmd command or window job, serving outside agents until SIGINT or SIGTERM (the demo
// song included). Commands that would start a desktop program answer without starting it.

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"
#include "headless/demo/demo_song.h"
#include "headless/startup/options.h"

namespace control {
class Server;
}
namespace engine {
class Engine;
}
namespace library {
class Host;
}

namespace app::main {

// An entry of --cmd split at its first space: the name, and the JSON text ("{}" without a space).
struct CmdEntry {
  std::string name;
  std::string json;
};
CmdEntry split_cmd(std::string_view entry);

// The JSON text parsed, or the reader's message with " at line <l> column <c>" when it has a
// position.
util::Result<nlohmann::json> parse_cmd_json(const std::string& text);

// Runs one --cmd entry on the engine; an entry that does not parse or a command that fails is
// printed as "tembrix: --cmd <name>: <error>" on standard error. The command's result.
util::Result<nlohmann::json> run_cmd_entry(engine::Engine& engine, std::string_view entry);

// The folder's project.json becomes the open project of the library, remembered as recent;
// a failure is printed as "tembrix: <error>" and given back.
util::Status open_project(library::Host& host, const std::string& folder);
// The demo song built at start-up: the one-line summary, the ids of what it made and the folder
// it was saved into, if any.
struct DemoBuilt {
  std::string summary;
  ::app::demo::DemoIds ids;
  std::optional<std::filesystem::path> folder;
};
// Builds the demo song as the open project; with a project folder on the command line it is
// saved there with copies of its audio (in its "audio" folder) and checked to read back as the
// project, except that a scripted window run (--screenshot, --bench) never writes into a folder
// that already holds a project. The summary: "tracks <n>, clips <n>, notes <n>" and then
// ", <bytes> bytes written to <file>", " (not saved)" or " (not saved: <folder> holds a project
// that a scripted run leaves as it is)". Errors: the builder's or the library's texts. Main
// thread at start-up; afterwards, whether or not it succeeded, the demo hook of
// TEMBRIX_DEMO_EXT runs.
util::Result<DemoBuilt> build_and_save_demo(const std::shared_ptr<engine::Engine>& engine, const Options& o);
// The program's engine (48 kHz) with the sound library started, the preset store open, the
// plugin hosts installed and the library's default settings in use. Main thread at start-up.
std::shared_ptr<engine::Engine> start_engine();
// The control port on its fixed port, announced on standard error with its token file; when
// it cannot open, says that outside agents cannot connect and gives null (the run goes on).
std::unique_ptr<control::Server> start_control_port(const std::shared_ptr<engine::Engine>& engine);

// Crash records for every run but a scripted window run (--screenshot, --bench): a fatal
// signal or std::terminate on any thread, a stack overflow included, leaves last-crash.json in
// the settings folder. Main thread, before anything starts a thread.
void install_crash_hook(const Options& options);

// The headless run (TEMBRIX_HEADLESS=1): no window; see the header comment.
// Main thread; call before anything starts threads (a serving run blocks SIGINT and SIGTERM
// for the whole process). Returns the process status: 0, or 1 when the demo or a --cmd command
// failed or a job asked for the window.
int run(const Options& options);

// Seconds a capture run (screenshot or benchmark) may take before its watchdog ends it with
// status 3: 150 with --bench; with --ask TEMBRIX_ASK_SECS (300 when unset or no whole number);
// else TEMBRIX_SHOT_SECS when it is a whole number above 0, or 75.
std::uint64_t watchdog_seconds(const Options& options);

}  // namespace app::main

namespace app::app {
class CaptureRun;
}  // namespace app::app

namespace app::main {

// The application with its window: the engine, the control port (not in screenshot runs),
// the demo project, every --cmd entry (a bad one is reported and the next runs), the capture
// watchdog, then the window until it closes. `capture` makes the scripted run of the options
// (the program's capture mode), or none. Returns the process status; 1 when the window
// cannot open.
int run_window(const Options& options,
               std::unique_ptr<::app::app::CaptureRun> (*capture)(const Options& options));

}  // namespace app::main
