#pragma once
// "feedback_send": the assistant drafts feedback for the program's developers. Nothing is sent:
// the draft waits with the engine until the window takes it into its Send Feedback form, where
// the user reads it and presses Send.

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace commands::feedback {

struct Draft {
  std::string kind;  // "bug", "feature" or "other"
  std::string message;
};

// Any thread. The engine's waiting draft, leaving none behind; none when there is none.
std::optional<Draft> take_pending_draft(engine::Engine& engine);

// The text without control characters (below 32 but tab and line feed, and 127 to 159).
std::string clean_message(std::string_view text);

commands::CmdResult feedback_send(engine::Engine& engine, const commands::Json& args);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace commands::feedback
