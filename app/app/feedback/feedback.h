#pragma once
// The feedback form: a bug report, feature request or other remark sent to the developers
// through the cloud service's "/feedback", with an optional reply address and, when the user
// lets them go, the version, the system and the last crash. Each application keeps one form
// (`form_of`) behind its own mutex, which the menu, the action table, the assistant's draft and
// the screenshot scenes fill; the send runs on a worker that holds only the send's shared
// channel (feedback_form.h), so the frame never waits and a send that ends after its window
// closed writes nothing freed.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/features/feedback/feedback_form.h"
#include "engine/commands/feedback_cmd.h"

namespace app::app {
struct App;
}
namespace app::shell {
class Context;
}
namespace app::views {
class CommandSink;
}

namespace app::feedback_ui {

// One application's feedback form: the record under its lock, and the open request the frame
// takes.
struct FeedbackState {
  std::mutex lock;
  FeedbackRecord r;
  bool open_requested = false;
};

// The form of `app` (made empty on first use).
FeedbackState& form_of(app::App& app);

// The address the form offers for mail instead (a setting of the build).
std::string_view support_address();

// Asks for the form to open empty-handed (the menu, the palette); the frame loop opens it in
// its next frame.
void request_open_feedback(FeedbackState& s);
// Opens the form now (see open_form in feedback_form.h).
void open_feedback(FeedbackState& s, const std::optional<std::string>& message = std::nullopt,
                   std::optional<std::string_view> kind = std::nullopt, bool drafted = false);
bool feedback_open(FeedbackState& s);
// The link "Send feedback or a feature request…" at the foot of a settings page (Library and
// Autosave), at the layout's place: true when clicked, and the caller opens the form
// empty-handed (the page then closes, so the form is not hidden behind it).
bool feedback_menu_item();

// Resets the record for this run (start-up, once): a test run never sends.
void reset_feedback(FeedbackState& s, bool test_run);
// Changes the record under its lock; `crash` is the last run's crash record, none in a test run.
void change_feedback(
    FeedbackState& s,
    const std::function<void(FeedbackRecord&, const std::optional<std::string>& crash)>& change);

// Starts a send of the form as it stands (what Send does): false when it cannot be sent now.
// The worker posts its result on the send's channel and asks `ui` (if any) to repaint.
bool send_feedback(FeedbackState& s, std::shared_ptr<shell::Context> ui);
// Takes a finished send's result into the form (each frame).
void poll_feedback_result(FeedbackState& s);
// The send's state, and the error text of a failed one.
Status feedback_status(FeedbackState& s);
std::string feedback_failure(FeedbackState& s);

// One frame of the form: takes the open request and the assistant's draft (the engine's, taken
// by the caller), shows the form while open, takes a send's result and closes the form. True
// when Send was pressed: the caller starts the send.
bool feedback_frame(FeedbackState& s, views::CommandSink& sink,
                    std::optional<::commands::feedback::Draft> draft);
// The frame step over the application: the form's frame, and the send it asks for.
void feedback_step(app::App& app);

}  // namespace app::feedback_ui
