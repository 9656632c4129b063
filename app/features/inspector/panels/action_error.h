#pragma once
// A command a panel sends on the user's behalf whose failure shows where the user acted: the
// reply keeps the error text with the control's name in the panel's slot (and puts it on the
// status line), a success clears that control's text, and the panel paints the text beside
// the control until then. Main thread.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "panels/geometry.h"

struct ImDrawList;

namespace app::views {
class CommandSink;
}

namespace app::inspector::panels {

struct ActionError {
  std::string where, text;
};
using ActionSlot = std::shared_ptr<std::optional<ActionError>>;

// Sends the command; its reply fills or clears `slot` for `where`.
void send_action(views::CommandSink& sink, const ActionSlot& slot, std::string where, std::string_view name,
                 nlohmann::json args);
// The slot's text for `where`, in the error colour, clipped to `box` (one line).
void action_error_line(ImDrawList* p, const std::optional<ActionError>& error, std::string_view where,
                       ::panels::Rect box);

}  // namespace app::inspector::panels
