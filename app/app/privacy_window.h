#pragma once
// The first-run notice "Usage sharing is on" and the Privacy dialog, hosted by the frame loop
// in the modal "privacy_modal": the notice first while it is due; the dialog once asked for.
// Answers are saved to settings.json at once. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "app/features/views/view_io.h"
#include "app/kit/views/view_context.h"
#include "engine/util/result.h"

namespace app::app {

struct App;
struct ConsentState;

// The usage-sharing notice and the Privacy dialog as a view object: its optional heard-from
// answer, kept while the question is open.
struct PrivacyState {
  // Stores a sharing answer (with the heard-from word, if any) in the settings.
  using SaveChoice = std::function<util::Status(bool on, const std::optional<std::string>& heard_from)>;

  std::optional<std::string> heard_from;

  // The first-run notice with its heard-from chips (answer kept in `heard_from`); the sharing
  // answer when one of its buttons was pressed this frame.
  std::optional<bool> show_usage_notice_modal();
  // One frame from the consent state `consent`: on an answer it saves the choice with the
  // heard-from answer (a failure shows in the sink's status line).
  void step(views::CommandSink& sink, const ConsentState& consent, const SaveChoice& save);
};
PrivacyState& privacy_state(App& app);

// Saves a sharing answer through `save`; a failure shows in the sink's status line.
void save_sharing_choice(views::CommandSink& sink, const PrivacyState::SaveChoice& save, bool on,
                         const std::optional<std::string>& heard_from);
// Saving an answer through the requests (into the application's settings).
PrivacyState::SaveChoice requested_sharing_save(views::AppRequests& requests);

// The notice or the dialog over this run's consent state, answers saved through the requests.
void privacy_view(const views::ViewIo& io, PrivacyState& state);
// The frame loop's entry over the application's io and record.
void privacy_step(App& app);

}  // namespace app::app
