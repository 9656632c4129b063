#pragma once
// The account sign-in form of the cloud panel: e-mail, then the code the cloud service e-mailed,
// over the assistant's own sign-in workers and chat state, so one account serves the assistant
// and the cloud. Main thread, inside a frame; the workers write only the shared chat state.

#include <functional>
#include <string_view>

namespace app::cloud_ui {

// An address with an "@" and a "." anywhere (the service checks the rest).
bool email_valid(std::string_view email);
// A code of at least six bytes once trimmed.
bool code_complete(std::string_view code);

}  // namespace app::cloud_ui

namespace app::assistant {

struct AssistantUi;

// Draws the form at the cursor, `width` points wide (at most 0: the layout's available width);
// `request_label` names the button that asks for a code.
void sign_in_form(AssistantUi& view, const std::function<void()>& repaint, std::string_view request_label,
                  float width = 0);

}  // namespace app::assistant
