#pragma once
// What the control port drives. The engine implements it; the port knows nothing else of the
// engine. Every call comes from the control thread, one request at a time, except `waits` and
// the commands it names, which come from the request's own reader thread.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/util/cmd_result.h"

namespace control {

class Backend {
 public:
  virtual ~Backend() = default;

  // Runs one command as a user-interface command would; may block as long as the command runs.
  virtual commands::CmdResult command(std::string_view name, nlohmann::json args) = 0;

  // The same command with its value as compact JSON text, keys in byte order, as the port
  // sends it. By default the dump of command's value; a backend may write it directly.
  virtual util::Result<std::string> command_text(std::string_view name, nlohmann::json args);

  // Whether the command waits for something outside the engine (the window) for long; the port
  // then runs it on the request's own thread. Any thread. By default none does.
  virtual bool waits(std::string_view name);

  // The meters snapshot, served unchanged.
  virtual nlohmann::json meters() = 0;

  // The catalogue as served: an engine serves its command table, built afresh at every call.
  // By default none (a backend without commands).
  virtual std::vector<commands::CmdSpec> catalog();
};

}  // namespace control
