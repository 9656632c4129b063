#include "app/app/privacy_window.h"

#include <imgui.h>

#include <cstdio>

#include "app/app/app.h"
#include "app/app/consent.h"
#include "app/app/modal.h"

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

void privacy_step(App& app) {
  const ConsentState c = consent();
  if (c.notice_due) {
    // Asked, not assumed: sharing stays off until the user says yes. Escape or a click beside
    // the question leaves it due for the next run.
    bool close = false;
    begin_modal("privacy_ask", 560, &close);
    ImGui::TextUnformatted("Share usage data?");
    ImGui::Separator();
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(k_what);
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Share usage data")) save_choice(app, true);
    ImGui::SameLine();
    if (ImGui::Button("Don't share")) save_choice(app, false);
    end_modal();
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
