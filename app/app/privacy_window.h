#pragma once
// The usage-sharing question of the first run ("privacy_ask") and the Privacy dialog
// ("privacy"), hosted by the frame loop: the question first while it is due; the dialog once
// asked for. Answers are saved to settings.json at once. Main thread.

#include <optional>

namespace app::app {

struct App;

// The usage-sharing notice's own state: its optional heard-from answer, kept while it is open.
struct PrivacyState {
  std::optional<std::string> heard_from;
};
PrivacyState& privacy_state(App& app);

// The first-run question with the privacy block's heard-from chips (answer kept in
// `App::heard_from`); the sharing answer when one of its buttons was pressed this frame.
std::optional<bool> show_usage_notice_modal(App& app);
// The frame step: on an answer it saves the choice and, when sharing was turned on with a
// heard-from answer, records a "heard_from" usage event with that answer as its "kind".
void privacy_step(App& app);

}  // namespace app::app
