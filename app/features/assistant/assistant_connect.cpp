// The connect screen: signing in with an emailed code, or the way to an own key.

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::assistant {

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
  const bool code_ok = sign_in_code_ready(sign_in_code);
  verify = verify && code_ok;
  y += 3;
  sign_in_buttons(p, x, y, code_sent, email_ok, code_ok, running, start, verify);
  // A sign-in on its way: the spinner after the buttons.
  if (running)
    ::app::cloud_ui::paint_spinner(p, ImVec2(x + (code_sent ? 178 : 130) + 14, y + 12), ImGui::GetTime(), 10);
  y += 32;
  if (start && !running) (void)::assistant::spawn_sign_in_start(sign_in_email, chat, repaint_of(services));
  if (verify && !running)
    (void)::assistant::spawn_sign_in_verify(sign_in_email, sign_in_code, chat, repaint_of(services));
  if (message) y = text_block(p, *message, ok ? k_muted : k_error, x, y, width, 11) + 6;
  return y;
}

float AssistantUi::connect_panel(ImDrawList* p, const Rect& inner, const Services& services) {
  const float x = inner.left, width = inner.width();
  float y = inner.top;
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
    form.kind = ::assistant::OwnKeyForm::api_key_kind;
    open_settings = true;
  }
  y += 22;
  return text_block(p, "The rest of Tembrix works without it.", k_faint, x, y, width, 10);
}

float AssistantUi::connect_block(ImDrawList* p, const Rect& space, const Services& services) {
  p->PushClipRect(ImVec2(space.left, space.top), ImVec2(space.right, space.bottom), true);
  float bottom = space.top;
  if (settings.advanced) {
    // A card 12 in from the sides and 10 from the top, its content 10 inside; the card is
    // painted under the content once the content's height is known.
    const Rect card_left_top{space.left + k_margin, space.top + 10, space.right - k_margin, space.bottom};
    p->ChannelsSplit(2);
    p->ChannelsSetCurrent(1);
    const float content_bottom = connect_panel(
        p, {card_left_top.left + 10, card_left_top.top + 10, card_left_top.right - 10, space.bottom},
        services);
    p->ChannelsSetCurrent(0);
    const Rect card{card_left_top.left, card_left_top.top, card_left_top.right, content_bottom + 10};
    fill(p, card, theme::k_bar, 5);
    widgets::hairline_outline(p, card, theme::packed(theme::k_divider), 5);
    p->ChannelsMerge();
    bottom = card.bottom + 10;
  } else {
    bottom = connect_panel(p, {space.left + k_margin, space.top + 10, space.right - k_margin, space.bottom},
                           services) +
             10;
  }
  p->PopClipRect();
  return std::min(bottom, space.bottom);
}

}  // namespace app::assistant
