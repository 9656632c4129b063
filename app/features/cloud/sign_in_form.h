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
struct Services;

// What the form's button row was clicked for this frame.
struct SignInClicks {
  bool request = false;  // ask for a (new) code
  bool verify = false;   // check the typed code
};

// The form's button row at the cursor: "Sign in" and "New code" while a code is awaited, else
// the button labelled `request_label`; each is enabled only while nothing is `busy`, and then
// by its own test (a valid address, a complete code). A spinner ends the row while busy.
SignInClicks sign_in_buttons(bool session, bool email_ok, bool code_ok, bool busy,
                             std::string_view request_label);

// Draws the form at the cursor, `width` points wide (at most 0: the layout's available width);
// `request_label` names the button that asks for a code.
void sign_in_form(AssistantUi& view, const std::function<void()>& repaint, std::string_view request_label,
                  float width = 0);

// "Sign out" as an entry of a pop-up menu: the toolkit's plain button at the layout's place; a
// click signs out of the account (or forgets the own key) and saves the settings. True when
// clicked.
bool sign_out_entry(AssistantUi& view, const Services& services);

}  // namespace app::assistant
