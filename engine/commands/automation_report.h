#pragma once
// What automation commands answer about lanes: the lane report, its point rows, the rows of
// automatable targets, and the automation_get command. Numbers to 3 decimals.

#include <optional>
#include <string_view>

#include "engine/automation/param_desc.h"
#include "engine/commands/automation_args.h"
#include "engine/model/automation.h"

namespace engine {
class Engine;
}

namespace commands::automation_cmd {

Json lane_report(const model::Project& project, std::string_view target, std::string_view target_name,
                 const automation::Lane& lane, const std::optional<automation::ParamDesc>& desc,
                 const std::optional<Range>& window, bool list_points);
Json point_row(const model::Project& project, const automation::ParamDesc& desc,
               const automation::Point& point);
Json target_row(const automation::ParamDesc& desc);
// "bar <n>" on a bar's first beat, else "bar <n> beat <b.bb>".
std::string bar_text(const model::Project& project, double seconds);

commands::CmdResult automation_get(engine::Engine& engine, const Json& args);

}  // namespace commands::automation_cmd
