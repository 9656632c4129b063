#pragma once
// A hook that takes some commands before the engine does (the Plugin Studio tools). It answers
// nullopt for "not mine"; the caller then runs the command on the engine.

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace engine {

// Called on the control thread; may block while it waits for the user interface.
using CommandHook = std::shared_ptr<
    const std::function<commands::ModuleAnswer(std::string_view name, const nlohmann::json& args)>>;

}  // namespace engine
