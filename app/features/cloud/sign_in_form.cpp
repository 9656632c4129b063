#include "app/features/cloud/sign_in_form.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/widgets/buttons.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::cloud_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

// Whether the field just drawn let the focus go by the Return key.
bool returned() {
  return ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
}

void small_label(std::string_view text, theme::Color colour, float w) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, colour, {at.x, at.y}, w, 10.5f);
  // Whole points high, like the fields and the button row: the layout rounds every line's end,
  // and it rounds towards zero above the window's top, so the form keeps one height wherever
  // it starts on a whole point.
  ImGui::Dummy(ImVec2(w, std::ceil(h)));
}

}  // namespace

bool email_valid(std::string_view email) {
  return email.find('@') != std::string_view::npos && email.find('.') != std::string_view::npos;
}

bool code_complete(std::string_view code) { return util::trim_ascii(code).size() >= 6; }

}  // namespace app::cloud_ui

namespace app::assistant {

SignInClicks sign_in_buttons(bool session, bool email_ok, bool code_ok, bool busy,
                             std::string_view request_label) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  float x = at.x;
  const auto button = [&](const char* id, std::string_view label, widgets::ButtonStyle style, bool enabled) {
    const float w = widgets::btn_width(label, false, false) + 6;
    const bool clicked =
        widgets::btn(id, {x, at.y, x + w, at.y + 26}, label, widgets::k_no_icon, style, enabled).clicked;
    x += w + 8;
    return clicked;
  };
  SignInClicks out;
  if (session) {
    out.verify = button("cloud_sign_in", "Sign in", widgets::ButtonStyle::primary, code_ok && !busy);
    out.request = button("cloud_new_code", "New code", widgets::ButtonStyle::secondary, email_ok && !busy);
  } else {
    out.request =
        button("cloud_request_code", request_label, widgets::ButtonStyle::primary, email_ok && !busy);
  }
  if (busy)
    ::app::cloud_ui::paint_spinner(ImGui::GetWindowDrawList(), {x + 6, at.y + 13}, ImGui::GetTime(), 10);
  ImGui::Dummy(ImVec2(x - at.x, 26));
  return out;
}

void sign_in_form(AssistantUi& view, const std::function<void()>& repaint, std::string_view request_label,
                  float width) {
  using namespace ::app::cloud_ui;
  if (width <= 0) width = ImGui::GetContentRegionAvail().x;
  width = std::max(width, 10.0f);
  bool session = false, running = false, info = false;
  std::optional<std::string> message;
  {
    std::lock_guard lock(view.chat->mutex);
    session = view.chat->sign_in_session.has_value();
    running = view.chat->sign_in_running;
    message = view.chat->sign_in_message;
    info = view.chat->sign_in_ok;
  }
  const theme::Color grey = theme::k_text_dim, red = theme::k_error;
  small_label("Enter your email to sign in or create an account. You'll get a code.", grey, width);
  bool no_focus = false;
  // Each text is read after its field took this frame's typing: the last characters and the
  // Return after them can come in one frame.
  (void)hinted_text_field("##cloud_email", view.sign_in_email, "you@example.com", no_focus, 255, 12,
                          theme::Face::regular, width);
  const std::string email(util::trim_ascii(view.sign_in_email));
  bool request = returned() && email_valid(email) && !session;
  bool verify = false;
  if (session) {
    (void)hinted_text_field("##cloud_code", view.sign_in_code, "code from the email", no_focus, 32, 12,
                            theme::Face::mono, width);
    verify = returned();
  }
  const std::string code(util::trim_ascii(view.sign_in_code));
  verify = verify && code_complete(code);
  const SignInClicks clicked =
      sign_in_buttons(session, email_valid(email), code_complete(code), running, request_label);
  request = request || clicked.request;
  verify = verify || clicked.verify;
  // The starters refuse while a request runs, so a second click or Return starts nothing.
  if (request) (void)::assistant::spawn_sign_in_start(email, view.chat, repaint);
  if (verify) (void)::assistant::spawn_sign_in_verify(email, code, view.chat, repaint);
  if (message) small_label(*message, info ? grey : red, width);
}

bool sign_out_entry(AssistantUi& view, const Services& services) {
  if (!ImGui::Button("Sign out")) return false;
  view.sign_out_now(services);
  return true;
}

}  // namespace app::assistant
