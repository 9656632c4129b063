#pragma once
// The feedback form's screenshot scenes: a filled, a drafted, a failed and a sent form, so
// every state of the form can be shown without sending anything.

#include <optional>
#include <string>
#include <string_view>

namespace app::feedback_ui {
struct FeedbackRecord;
struct FeedbackState;
}  // namespace app::feedback_ui

namespace app::capture {

// Fills a record just reset with the scene named `scene` ("feedback-empty", "feedback-draft",
// "feedback-failed", "feedback-sent", any other beginning with "feedback"); `crash` shows outside
// test runs. Any other name leaves the record as it is.
void fill_feedback_scene(feedback_ui::FeedbackRecord& r, std::string_view scene,
                         const std::optional<std::string>& crash);
// The same into `form`'s record (start-up, once).
void fill_fixture_feedback(feedback_ui::FeedbackState& form, std::string_view scene);

}  // namespace app::capture
