#pragma once
// The feedback form: its process-wide state (one mutex), the send and the frame loop's hosting.
//
// This build has no feedback service. "Send" therefore keeps the report on this computer, in
// "feedback/" of the settings folder, and says so and where; nothing goes over the network.
// Nothing from the open project is attached.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/util/result.h"

namespace app::app {
struct App;
}

namespace app::feedback {

struct FeedbackResult {
  bool ok = false;
  std::string text;  // what the form shows: where the report went, or why it did not
};

// Asks for the form to open (the menu, the palette); the frame loop opens it in its next frame.
void request_open_feedback();
// Opens the form now (an empty text; an earlier result is forgotten).
void open_feedback();
bool feedback_open();
// Closes the form and clears it, unless a send is running: false then.
bool close_feedback();
// The finished send, once.
std::optional<FeedbackResult> poll_feedback_result();
void clear_feedback_result();
void set_feedback_sending(bool sending);
bool feedback_sending();

// The report file's text: the user's words, then the program version and the platform.
std::string feedback_report(const std::string& text);
// Keeps a report in `folder` as "feedback-<unix seconds>.txt" (made atomically). The file path,
// or the error. An empty text is refused: "Write what happened first."
util::Result<std::filesystem::path> send_feedback(const std::filesystem::path& folder,
                                                  const std::string& text, long long unix_seconds);

// What the form says after a report was kept at `path`.
std::string kept_message(const std::filesystem::path& path);

// The screenshot fixtures' form: its text and the result it shows.
void set_feedback_text(std::string text);
void show_feedback_result(FeedbackResult result);

// Frame step: takes the open request and the send result, and shows the form while open.
void feedback_step(app::App& app);

}  // namespace app::feedback
