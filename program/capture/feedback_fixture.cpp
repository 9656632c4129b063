/*
 * Puts the feedback form into a named display state by writing its record directly.
 * fill_fixture_feedback reaches the record and the crash text through change_feedback, and
 * fill_feedback_scene then fills the fields in layers, returning as soon as the scene has what it
 * needs.
 */
#include "program/capture/feedback_fixture.h"

#include "app/app/feedback/feedback.h"
#include "app/features/feedback/feedback_form.h"

namespace app::capture {

void fill_feedback_scene(feedback_ui::FeedbackRecord& r, std::string_view scene,
                         const std::optional<std::string>& crash) {
  if (!scene.starts_with("feedback")) return;
  r.open = true;
  if (!r.test_run) r.last_crash = crash;
  // The empty form stops before kind is set, so kind keeps the value the reset record had.
  if (scene == "feedback-empty") return;
  r.kind = 1;
  if (scene == "feedback-draft") {
    r.assistant_drafted = true;
    r.message =
        "I'd like to drag a clip from one project straight into another. Right now I export it and import it "
        "again, which loses the clip's gain and fades.";
    return;
  }
  r.message =
      "It would help a lot if the step grid could show two bars at once when the window is wide. I keep "
      "switching pages while I write hi-hat rolls.";
  r.email = "sam.rivera@example.com";
  // Another feedback name, such as plain "feedback", matches neither branch and stays a filled
  // form with its status untouched.
  if (scene == "feedback-failed") {
    r.status = feedback_ui::Status::failed;
    r.failure = "Could not reach Tembrix. Check your connection.";
  } else if (scene == "feedback-sent") {
    r.status = feedback_ui::Status::sent;
  }
}

void fill_fixture_feedback(feedback_ui::FeedbackState& form, std::string_view scene) {
  if (!scene.starts_with("feedback")) return;
  feedback_ui::change_feedback(form,
                               [&](feedback_ui::FeedbackRecord& r, const std::optional<std::string>& crash) {
                                 fill_feedback_scene(r, scene, crash);
                               });
}

}  // namespace app::capture
