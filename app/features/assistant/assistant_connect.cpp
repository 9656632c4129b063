// The connect screen: signing in with an emailed code, or the way to an own key.

#include <imgui.h>

#include <utility>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::assistant_ui {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

// "Email me a code" before a code was sent, then "Sign in" and "New code"; a click sets
// `start` or `verify`.
void sign_in_buttons(ImDrawList* p, float x, float y, bool code_sent, bool email_ok, bool code_ok,
                     bool running, bool& start, bool& verify) {
  if (!code_sent) {
    start =
        pill_button(p, "asst_email_me", {x, y, x + 130, y + 24}, "Email me a code", email_ok && !running) ||
        start;
  } else {
    verify = pill_button(p, "asst_sign_in", {x, y, x + 80, y + 24}, "Sign in", code_ok && !running) || verify;
    start = pill_button(p, "asst_new_code", {x + 88, y, x + 178, y + 24}, "New code", email_ok && !running,
                        false) ||
            start;
  }
}

}  // namespace

// The e-mail sign-in: the address, the code once one was sent, the buttons and the message;
// gives the top of the next line.
float AssistantUi::sign_in_rows(ImDrawList* p, float x, float y, float width, const Services& services) {
  bool code_sent = false, running = false;
  std::optional<std::string> message;
  bool ok = false;
  {
    std::lock_guard lock(chat->mutex);
    code_sent = chat->sign_in_session.has_value();
    running = chat->sign_in_running;
    message = chat->sign_in_message;
    ok = chat->sign_in_ok;
  }
  // The text is judged after its field took this frame's typing: the last characters and the
  // Return after them can come in one frame.
  bool start =
      line_field("asst_email", {x, y, x + width, y + 24}, sign_in_email, "you@example.com", false, 12);
  const bool email_ok = valid_email(sign_in_email);
  start = start && email_ok && !code_sent;
  y += 30;
  bool verify = false;
  if (code_sent) {
    verify =
        line_field("asst_code", {x, y, x + width, y + 24}, sign_in_code, "code from the email", false, 12);
    y += 30;
  }
  const bool code_ok = trimmed(sign_in_code).size() > 5;
  verify = verify && code_ok;
  y += 3;
  sign_in_buttons(p, x, y, code_sent, email_ok, code_ok, running, start, verify);
  // A sign-in on its way: the spinner after the buttons.
  if (running)
    ::app::cloud::paint_spinner(p, ImVec2(x + (code_sent ? 178 : 130) + 14, y + 12), ImGui::GetTime(), 10);
  y += 32;
  if (start && !running) (void)assistant::spawn_sign_in_start(sign_in_email, chat, repaint_of(services));
  if (verify && !running)
    (void)assistant::spawn_sign_in_verify(sign_in_email, sign_in_code, chat, repaint_of(services));
  if (message) y = text_block(p, *message, ok ? k_muted : k_error, x, y, width, 11) + 6;
  return y;
}

void AssistantUi::connect_panel(ImDrawList* p, const Rect& body, const Services& services) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  float y = body.top + 16;
  y = text_block(p, "Turn on the assistant", k_text, x, y, width, 12.5f, theme::Face::bold) + 4;
  y = text_block(
          p,
          "It does the tedious work on the project you see (clean-up, timing, tuning, gain staging, mixing, "
          "mastering), one undoable step at a time. Enter your email to sign in or create an account; "
          "you'll get a code.",
          k_muted, x, y, width, 11) +
      5;
  y = sign_in_rows(p, x, y, width, services);
  const Rect link =
      pw::paint_text(p, pw::k_left_top, "Use my own Amazon Bedrock access instead", k_accent, {x, y}, 11);
  if (widgets::sense("asst_own_key", link).clicked) {
    form.kind = assistant::OwnKeyForm::api_key_kind;
    open_settings = true;
  }
  y += 22;
  text_block(p, "The rest of Tembrix works without it.", k_faint, x, y, width, 10);
}

}  // namespace app::assistant_ui
