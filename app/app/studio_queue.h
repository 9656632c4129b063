#pragma once
// Requests of an outside coding agent for Plugin Studio ("studio_*" commands of the control
// port), queued by the port's thread for the frame loop. This build has no Plugin Studio:
// every request is answered at once with an error saying so, so the agent never waits.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/util/cmd_result.h"

namespace app::app {

struct App;

struct StudioRequest {
  std::string name;
  nlohmann::json args;
  std::function<void(commands::CmdResult)> reply;  // called exactly once, on any thread
};

// Any thread: queues a request.
void push_studio_request(StudioRequest request);
// Main thread, once a frame: answers every queued request in arrival order.
void studio_step(App& app);

}  // namespace app::app
