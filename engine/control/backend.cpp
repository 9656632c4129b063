#include "engine/control/backend.h"

namespace control {

std::vector<commands::CmdSpec> Backend::catalog() { return {}; }

bool Backend::waits(std::string_view) { return false; }

util::Result<std::string> Backend::command_text(std::string_view name, nlohmann::json args) {
  commands::CmdResult result = command(name, std::move(args));
  if (!result) return util::fail(result.error());
  // Texts that are not UTF-8 (a file name from the disk, say) are replaced, never thrown over.
  return result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace control
