#include "studio/studio_cmds.h"

#include <nlohmann/json.hpp>
#include <string>

#include "studio/outside.h"
#include "studio/tool_table.h"

namespace commands::studio {

namespace {

CmdResult studio_tool(engine::Engine&, std::string_view name, const Json& args) {
  return tembrix_studio::outside_studio_request(name, args);
}

}  // namespace

CommandList command_list() {
  CommandList out;
  for (const Json& tool : tembrix_studio::agent_tools()) {
    Command c;
    c.spec = CmdSpec{tool["name"].get<std::string>(), tool["description"].get<std::string>(),
                     tool["input_schema"], /*read_only=*/false, /*tool_form=*/true};
    c.handler = &studio_tool;
    c.from_is_time = false;   // studio_make_art's "from" is a picture's file name
    c.for_assistant = false;  // the studio's own agent has these tools; the assistant works on the song
    // Every tool but the guide is answered by the window.
    c.waits = c.spec.name != "studio_guide";
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace commands::studio
