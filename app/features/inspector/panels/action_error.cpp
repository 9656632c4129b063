/*
 * Ties a command's reply to the control that sent it: the reply writes or clears one shared slot,
 * and the painting function shows that slot only beside the matching control.
 */
#include "app/features/inspector/panels/action_error.h"

#include <nlohmann/json.hpp>

#include "app/kit/views/view_context.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

void send_action(views::CommandSink& sink, const ActionSlot& slot, std::string where, std::string_view name,
                 nlohmann::json args) {
  sink.send_reporting(name, std::move(args),
                      [w = std::weak_ptr<std::optional<ActionError>>(slot), where = std::move(where)](
                          views::CommandSink& s, const commands::CmdResult& r) {
                        // The reply holds only a weak pointer: if the panel has dropped its slot
                        // by then, this is null and a failure still reaches the status line.
                        const auto held = w.lock();
                        if (r) {
                          // A success clears only its own control's text, so another control's
                          // error stays.
                          if (held && *held && (*held)->where == where) held->reset();
                          return;
                        }
                        if (held) *held = ActionError{where, r.error()};
                        s.show_status(r.error(), true);
                      });
}

void action_error_line(ImDrawList* p, const std::optional<ActionError>& error, std::string_view where,
                       ::panels::Rect box) {
  if (!error || error->where != where) return;
  ::panels::widgets::text_clipped(p, box, error->text, ::panels::theme::k_error, 11);
}

}  // namespace app::inspector::panels
