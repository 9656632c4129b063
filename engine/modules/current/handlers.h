#pragma once
// The handlers of the Current commands, one per record. Private to the module.

#include <string>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::current {

CmdResult sets_cmd(const Json& args);
CmdResult progressions_cmd(const Json& args);
CmdResult chord_cmd(const Json& args);
CmdResult suggest_cmd(engine::Engine& engine, const Json& args);
CmdResult set_cmd(engine::Engine& engine, const Json& args);
CmdResult describe_cmd(engine::Engine& engine, const Json& args);
CmdResult write_cmd(engine::Engine& engine, const Json& args);
CmdResult capture_cmd(engine::Engine& engine, const Json& args);
CmdResult print_cmd(engine::Engine& engine, const Json& args);
CmdResult audition_cmd(engine::Engine& engine, const Json& args);
CmdResult scale_lock_cmd(engine::Engine& engine, const Json& args);

// The twenty rhythm ids in table order, separated by ", ".
std::string rhythm_slugs();

}  // namespace commands::current
