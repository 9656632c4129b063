#pragma once
// The automation command handler: automation_* , marker_* and sections_suggest. Changing
// commands run as one project edit (one undo step, nothing left behind on failure).

#include <string_view>
#include <vector>

#include "engine/automation/param_desc.h"
#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineServices;
class Engine;
}  // namespace engine
namespace automation {
struct Lane;
struct Automation;
}  // namespace automation

namespace commands::automation_cmd {

using commands::Json;

// The target's automatable parameters with those of its loaded hosted plugins.
util::Result<std::vector<automation::ParamDesc>> automation_targets_opt(engine::Engine& engine,
                                                                        std::string_view target, bool all);

// Removes the lanes that have no points and are not shown.
void drop_idle_lanes(automation::Automation& automation);

// The automation, marker and section commands' records, in catalogue order.
commands::CommandList command_list();

// Puts the after-edit follow-up and the automation tick into an engine's services.
void add_services(engine::EngineServices& services);

}  // namespace commands::automation_cmd
