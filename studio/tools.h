#pragma once
// The studio agent's tools against its plugin folder: write_plugin, listen, make_art,
// write_panel, view_panel and finish. Every answer is content for the model; nothing here
// fails towards the caller.

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace studio {

class Host;
struct Session;

nlohmann::json run_tool(Session& session, Host& host, const std::string& name, const nlohmann::json& input);

// The common end of write_plugin and listen: the builder's reply as one text block; after a
// passing write_plugin build the module (once the sandbox has taken it) and plugin.json.
nlohmann::json build_and_listen(Session& session, Host& host, const nlohmann::json& settings,
                                bool after_write);

}  // namespace studio
