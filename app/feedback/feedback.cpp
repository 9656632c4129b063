/*
 * Draws the feedback form as a modal and writes each submitted report to a text file under the
 * settings folder; no network is involved. The form's data lives in one mutex-guarded record that
 * outlasts the frame. `feedback_step` runs on the main thread once per frame: it takes up open
 * requests and drafts, collects a finished save, then draws the form. Send hands the report to a
 * detached thread, which writes the file, posts its result into the record and asks for a repaint,
 * so a later step can show the outcome.
 */
#include "app/feedback/feedback.h"

#include <imgui.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app/app.h"
#include "app/app/modal.h"
#include "app/feedback/feedback_buttons.h"
#include "app/feedback/feedback_fields.h"
#include "engine/commands/feedback_cmd.h"
#include "engine/library/atomic_write.h"
#include "engine/platform/folders.h"

namespace app::feedback {
namespace {

// `lock` guards the fields below, since the saving thread posts `result` while the main thread
// draws. The mutex is not recursive and the accessors take it themselves, so calling one with
// `lock` held would deadlock.
struct FeedbackState {
  std::mutex lock;
  bool open_requested = false;
  bool open = false;
  bool sending = false;
  std::string text;                       // the form's text (main thread only, but kept with the rest)
  std::string email;                      // the optional reply address
  bool focus_message = false;             // the message box takes the keyboard focus once
  std::optional<std::string> last_crash;  // the previous run's crash summary, read at opening
  std::optional<FeedbackResult> result;   // the last finished send, until taken
  std::optional<FeedbackResult> shown;    // what the open form shows
};

FeedbackState& state() {
  static FeedbackState s;
  return s;
}

long long unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs on a detached thread: keeps the report and posts the result.
void send_in_background(std::filesystem::path folder, std::string text, std::shared_ptr<shell::Context> ui) {
  // The time is taken here, on the saving thread, so the file name carries the moment the save
  // began rather than the click.
  util::Result<std::filesystem::path> saved = send_feedback(folder, text, unix_now());
  FeedbackResult r;
  r.ok = static_cast<bool>(saved);
  r.text = saved ? kept_message(*saved) : "Your report could not be kept: " + saved.error();
  {
    FeedbackState& s = state();
    std::lock_guard hold(s.lock);
    s.result = std::move(r);
  }
  // Comes after the result is posted, so the frame it wakes finds something to collect. The shared
  // pointer keeps the context alive for this call even though the thread is detached.
  ui->request_repaint();
}

}  // namespace

void request_open_feedback() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  // Sets a flag and nothing more; the next `feedback_step` does the opening. Several requests
  // before that step open the form once.
  s.open_requested = true;
}

void open_feedback() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  // A second call leaves a form in use as it is, with its typed text and result.
  if (s.open) return;
  s.open = true;
  // The reply address is left out of this reset, so it is still filled in at the next opening.
  s.text.clear();
  s.shown.reset();
  s.focus_message = true;
  s.last_crash = read_last_crash(platform::settings_dir() / "last-crash.json",
                                 std::filesystem::file_time_type::clock::now());
}

bool feedback_open() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  return s.open;
}

bool close_feedback() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  // The form stays open during a send so that the outcome has a place to appear; callers get false
  // and nothing changes.
  if (s.sending) return false;
  s.open = false;
  s.text.clear();
  s.shown.reset();
  return true;
}

std::optional<FeedbackResult> poll_feedback_result() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  // Hands out a copy and leaves the result in place; `clear_feedback_result` is what consumes it.
  return s.result;
}

void clear_feedback_result() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  s.result.reset();
}

void set_feedback_sending(bool sending) {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  s.sending = sending;
}

bool feedback_sending() {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  return s.sending;
}

std::string feedback_report(const std::string& text) { return text + "\n\n-- \nTembrix on Linux\n"; }

util::Result<std::filesystem::path> send_feedback(const std::filesystem::path& folder,
                                                  const std::string& text, long long unix_seconds) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return util::fail("Write what happened first.");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // `create_directories` returns false for a folder that already exists, so the error code
  // decides, not the return value.
  if (ec) return util::fail("cannot make " + folder.string() + ": " + ec.message());
  // With `unix_seconds` 1700000000 the file is feedback-1700000000.txt.
  const std::filesystem::path file = folder / ("feedback-" + std::to_string(unix_seconds) + ".txt");
  if (util::Status w = library::write_atomic(file, feedback_report(text)); !w) return util::fail(w.error());
  return file;
}

std::string kept_message(const std::filesystem::path& path) {
  return "This build has no feedback service, so nothing was sent. Your report is kept in " + path.string() +
         "; attach it to a message to the developers.";
}

void set_feedback_text(std::string text) {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  s.text = std::move(text);
}

void show_feedback_result(FeedbackResult result) {
  FeedbackState& s = state();
  std::lock_guard hold(s.lock);
  s.shown = std::move(result);
}

void feedback_step(app::App& app) {
  FeedbackState& s = state();
  bool open_now = false;
  {
    std::lock_guard hold(s.lock);
    open_now = s.open_requested;
    s.open_requested = false;
  }
  if (open_now) open_feedback();
  // A draft the assistant left (feedback_send) opens the form with its words; the user sends it.
  if (auto draft = ::feedback::take_pending_draft()) {
    // Opening has to come before setting the text, because `open_feedback` clears it and would
    // wipe the draft.
    open_feedback();
    set_feedback_text(std::move(draft->message));
  }
  if (auto r = poll_feedback_result()) {
    clear_feedback_result();
    // `sending` ends here, not on the saving thread, so the form cannot close between the save
    // finishing and its result being shown.
    set_feedback_sending(false);
    std::lock_guard hold(s.lock);
    s.shown = std::move(r);
  }
  if (!feedback_open()) return;

  bool close = false;
  app::begin_modal("feedback_modal", 560, &close);
  ImGui::TextUnformatted("Send Feedback");
  ImGui::Separator();
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled("Report a bug or ask for a feature. Nothing from your project is attached.");
  ImGui::PopTextWrapPos();
  const bool sending = feedback_sending();
  std::string text, email;
  bool focus = false;
  std::optional<std::string> last_crash;
  std::optional<FeedbackResult> shown;
  {
    // The widgets work on copies, so the lock is not held while they draw; edits go back in a
    // second short lock below.
    std::lock_guard hold(s.lock);
    text = s.text;
    email = s.email;
    focus = s.focus_message;
    last_crash = s.last_crash;
    shown = s.shown;
  }
  const bool text_changed = message_field(text, "What happened, or what would help?", sending, focus);
  ImGui::Dummy(ImVec2(0, 8));
  const bool email_changed = email_row(email, sending);
  {
    std::lock_guard hold(s.lock);
    if (text_changed) s.text = text;
    if (email_changed) s.email = email;
    s.focus_message = focus;
  }
  if (last_crash) {
    ImGui::PushTextWrapPos(0);
    // Passed through "%s" so that a percent sign in the summary is not read as a format.
    ImGui::TextDisabled("%s", last_crash->c_str());
    ImGui::PopTextWrapPos();
  }
  // The report keeps the reply address and the crash summary with the message.
  std::string report = text;
  if (email.find_first_not_of(" \t\r\n") != std::string::npos) report += "\n\nReply to: " + email;
  if (last_crash) report += "\n\n" + *last_crash;
  const bool email_bad = email_malformed(email);
  if (email_bad)
    ImGui::TextColored(ImVec4(0xe9 / 255.0f, 0x97 / 255.0f, 0x8e / 255.0f, 1),
                       "That email address doesn't look right.");
  if (shown) {
    ImGui::PushTextWrapPos(0);
    if (shown->ok)
      ImGui::TextUnformatted(shown->text.c_str());
    else
      ImGui::TextColored(ImVec4(0.88f, 0.42f, 0.37f, 1), "%s", shown->text.c_str());
    ImGui::PopTextWrapPos();
  }
  // A kept report ends the form with Done; otherwise Send (shut while sending, empty or with a
  // malformed address) and Close.
  if (shown && shown->ok) {
    feedback_done_button(close);
    app::end_modal();
    if (close) (void)close_feedback();
    return;
  }
  // Tests the message itself, not `report`: with a reply address or crash summary added, `report`
  // is not blank even when the message is, and the check in `send_feedback` would let it through.
  const bool can_send = !sending && !email_bad && text.find_first_not_of(" \t\r\n") != std::string::npos;
  if (feedback_button(sending ? "Sending\u2026" : "Send", true, can_send).clicked) {
    const std::filesystem::path folder = platform::settings_dir() / "feedback";
    set_feedback_sending(true);
    try {
      // `std::thread` copies its arguments, so the detached thread does not depend on this frame's
      // locals. The constructor throws when no thread can start, and the handler then lifts
      // `sending`, which no result would ever clear.
      std::thread(send_in_background, folder, report, app.ui).detach();
    } catch (const std::system_error&) {
      set_feedback_sending(false);
      std::lock_guard hold(s.lock);
      s.shown = FeedbackResult{false, "Your report could not be kept: no thread could be started."};
    }
  }
  ImGui::SameLine();
  if (feedback_button("Close", false, true).clicked) close = true;
  app::end_modal();
  // Closing waits until the modal has ended, so its begin and end stay paired. During a send the
  // call is refused and the form shows again next frame.
  if (close) (void)close_feedback();
  if (feedback_sending()) app.ui->request_repaint_after(0.12);
}

}  // namespace app::feedback
