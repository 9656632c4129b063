#pragma once
// The start-up of the application role without a window: the engine, the project folder,
// the control port, the demo project and the --cmd commands, then, for a run that asked for
// no such job, serving outside agents until SIGINT or SIGTERM.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "engine/util/result.h"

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

// Main thread; call before anything starts threads (a serving run blocks SIGINT and SIGTERM
// for the whole process). Returns the process status: 0, or 1 when the demo or a --cmd command
// failed or a job asked for the window.
int run(const Options& options);

}  // namespace app::main
