#pragma once
// The usage-sharing question of the first run ("privacy_ask") and the Privacy dialog
// ("privacy"), hosted by the frame loop: the question first while it is due; the dialog once
// asked for. Answers are saved to settings.json at once. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "app/views/view_context.h"
#include "engine/util/result.h"

namespace app::app {

struct App;
struct ConsentState;

// The usage-sharing notice and the Privacy dialog as a view object: its optional heard-from
// answer, kept while the question is open.
struct PrivacyState {
  // Stores a sharing answer in the settings.
  using SaveChoice = std::function<util::Status(bool on)>;

  std::optional<std::string> heard_from;

  // The first-run question with the privacy block's heard-from chips (answer kept in
  // `heard_from`); the sharing answer when one of its buttons was pressed this frame.
  std::optional<bool> notice_modal();
  // One frame from the consent state `consent`: on an answer it saves the choice (a failure
  // shows in the sink's status line) and, when sharing was turned on with a heard-from answer,
  // records a "heard_from" usage event with that answer as its "kind".
  void step(views::CommandSink& sink, const ConsentState& consent, const SaveChoice& save);
};
PrivacyState& privacy_state(App& app);

// The frame step over the application's consent state and settings.
void privacy_step(App& app);

}  // namespace app::app
