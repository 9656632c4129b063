#include "app/app/privacy_window.h"

#include <imgui.h>

#include <string>

#include "app/app/app.h"
#include "app/app/usage_notice.h"
#include "app/app/usage_sharing_panel.h"
#include "app/app/view_sink.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/modal.h"
#include "app/kit/widgets/buttons.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::app {
namespace {

// Wide enough that the longest disclosure row is never cut (rows are single lines, clipped to
// their card: at 560 the longest would lose its last letters).
constexpr float k_width = 620;

// The Privacy dialog of the menu: its switch saves each change at once; true once it closes.
bool show_privacy_modal(views::CommandSink& sink, const ConsentState& c,
                        const PrivacyState::SaveChoice& save) {
  bool close = false;
  begin_modal("privacy_modal##privacy", k_width, &close, {18, 14, 20});
  bool on = c.sharing;
  usage_sharing_panel({k_width - 36, "Privacy", "", &on, &close});
  if (on != c.sharing) save_sharing_choice(sink, save, on, std::nullopt);
  end_modal();
  return close;
}

}  // namespace

std::optional<bool> PrivacyState::show_usage_notice_modal() {
  // Escape or a click beside the notice leaves it open for the next run: only an answer counts.
  bool close = false;
  begin_modal("privacy_modal##privacy_ask", k_width, &close, {18, 14, 20});
  const std::optional<bool> answer = privacy_notice_body(
      {k_width - 36, "Usage sharing is on",
       "Tembrix sends a few counts that show which features get used and where the app crashes, so we "
       "know what to fix and build next. You can turn it off now or any time."},
      heard_from);
  end_modal();
  return answer;
}

PrivacyState& privacy_state(App& app) { return app.view_states.of<PrivacyState>(); }

void save_sharing_choice(views::CommandSink& sink, const PrivacyState::SaveChoice& save, bool on,
                         const std::optional<std::string>& heard_from) {
  if (util::Status saved = save(on, heard_from); !saved)
    sink.show_status("The privacy setting could not be saved: " + saved.error(), true);
}

PrivacyState::SaveChoice requested_sharing_save(views::AppRequests& requests) {
  return [&requests](bool on, const std::optional<std::string>& heard) {
    return requests.save_usage_sharing(on, heard);
  };
}

void PrivacyState::step(views::CommandSink& sink, const ConsentState& c, const SaveChoice& save) {
  if (c.show_notice) {
    const std::optional<bool> answer = show_usage_notice_modal();
    if (!answer) return;
    save_sharing_choice(sink, save, *answer, heard_from);
    heard_from.reset();
    return;
  }
  if (!c.show_privacy) return;
  if (show_privacy_modal(sink, c, save)) clear_privacy_request();
}

void privacy_view(const views::ViewIo& io, PrivacyState& state) {
  state.step(io.sink, consent(), requested_sharing_save(io.requests));
}

void privacy_step(App& app) { privacy_view(AppViewIo(app).io(), privacy_state(app)); }

}  // namespace app::app
