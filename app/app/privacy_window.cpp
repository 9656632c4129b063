#include "app/app/privacy_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/actions/context_menus.h"
#include "app/app/app.h"
#include "app/app/consent.h"
#include "app/app/modal.h"
#include "app/app/usage.h"
#include "app/feedback/heard_from.h"

namespace app::app {
namespace {

constexpr const char* k_what =
    "Usage data means which features are used and which errors are shown, never anything from your "
    "projects. This build has no analytics service: nothing leaves this computer either way.";

void save_choice(App& app, bool on) {
  if (util::Status saved = save_usage_sharing(*app.host, on); !saved)
    app.show_status("The privacy choice could not be saved: " + saved.error(), true);
}

}  // namespace

std::optional<bool> show_usage_notice_modal(App& app) {
  // Asked, not assumed: sharing stays off until the user says yes. Escape or a click beside
  // the question leaves it due for the next run.
  bool close = false;
  std::optional<bool> answer;
  begin_modal("privacy_ask", 560, &close);
  ImGui::TextUnformatted("Share usage data?");
  ImGui::Separator();
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(k_what);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  feedback::privacy_block(privacy_state(app).heard_from);
  ImGui::Spacing();
  if (ImGui::Button("Share usage data")) answer = true;
  ImGui::SameLine();
  if (ImGui::Button("Don't share")) answer = false;
  end_modal();
  return answer;
}

PrivacyState& privacy_state(App& app) { return app.view_states.of<PrivacyState>(); }

void privacy_step(App& app) {
  const ConsentState c = consent();
  if (c.notice_due) {
    const std::optional<bool> answer = show_usage_notice_modal(app);
    if (!answer) return;
    // The choice is saved first: events are only kept once sharing is on.
    save_choice(app, *answer);
    if (*answer && privacy_state(app).heard_from) {
      const std::string& id = *privacy_state(app).heard_from;
      const bool known = std::any_of(std::begin(menu::k_heard_from), std::end(menu::k_heard_from),
                                     [&](const menu::HeardFrom& h) { return h.id == id; });
      record_usage_event({"heard_from", {{"kind", known ? id : std::string("other")}}});
    }
    privacy_state(app).heard_from.reset();
    return;
  }
  if (!c.privacy_requested) return;
  bool close = false;
  begin_modal("privacy", 560, &close);
  ImGui::TextUnformatted("Privacy");
  ImGui::Separator();
  bool on = c.sharing;
  if (ImGui::Checkbox("Share usage data", &on)) save_choice(app, on);
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled("%s", k_what);
  ImGui::PopTextWrapPos();
  if (ImGui::Button("Close")) close = true;
  end_modal();
  if (close) clear_privacy_request();
}

}  // namespace app::app
