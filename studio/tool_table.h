#pragma once
// The studio tools as the model sees them: the agent's own table and the table offered to
// outside agents on the control port (each tool there names the plugin folder by its slug).

#include <nlohmann/json_fwd.hpp>

namespace studio {

nlohmann::json tool_table();
nlohmann::json agent_tools();

}  // namespace studio
