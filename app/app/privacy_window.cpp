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
#include "app/app/view_sink.h"
#include "app/feedback/heard_from.h"

namespace app::app {
namespace {

constexpr const char* k_what =
    "Usage data means which features are used and which errors are shown, never anything from your "
    "projects. This build has no analytics service: nothing leaves this computer either way.";

void save_choice(views::CommandSink& sink, const PrivacyState::SaveChoice& save, bool on) {
  if (util::Status saved = save(on); !saved)
    sink.show_status("The privacy choice could not be saved: " + saved.error(), true);
}

}  // namespace

std::optional<bool> PrivacyState::notice_modal() {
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
  feedback::privacy_block(heard_from);
  ImGui::Spacing();
  if (ImGui::Button("Share usage data")) answer = true;
  ImGui::SameLine();
  if (ImGui::Button("Don't share")) answer = false;
  end_modal();
  return answer;
}

PrivacyState& privacy_state(App& app) { return app.view_states.of<PrivacyState>(); }

void PrivacyState::step(views::CommandSink& sink, const ConsentState& c, const SaveChoice& save) {
  if (c.notice_due) {
    const std::optional<bool> answer = notice_modal();
    if (!answer) return;
    // The choice is saved first: events are only kept once sharing is on.
    save_choice(sink, save, *answer);
    if (*answer && heard_from) {
      const std::string& id = *heard_from;
      const bool known = std::any_of(std::begin(menu::k_heard_from), std::end(menu::k_heard_from),
                                     [&](const menu::HeardFrom& h) { return h.id == id; });
      record_usage_event({"heard_from", {{"kind", known ? id : std::string("other")}}});
    }
    heard_from.reset();
    return;
  }
  if (!c.privacy_requested) return;
  bool close = false;
  begin_modal("privacy", 560, &close);
  ImGui::TextUnformatted("Privacy");
  ImGui::Separator();
  bool on = c.sharing;
  if (ImGui::Checkbox("Share usage data", &on)) save_choice(sink, save, on);
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled("%s", k_what);
  ImGui::PopTextWrapPos();
  if (ImGui::Button("Close")) close = true;
  end_modal();
  if (close) clear_privacy_request();
}

void privacy_step(App& app) {
  AppSink sink(app);
  privacy_state(app).step(sink, consent(), [&app](bool on) { return save_usage_sharing(*app.host, on); });
}

}  // namespace app::app
