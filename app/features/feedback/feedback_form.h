#pragma once
// The feedback form's record and its rules without drawing: the kinds, opening and closing,
// the send's states, the request the service gets, and the texts the form shows. Pure; the
// process-wide record and its lock are feedback.h's.

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app::feedback_ui {

struct Kind {
  std::string_view word, label, hint;
};
inline constexpr Kind k_kinds[3] = {
    {"bug", "Bug",
     "What happened, and what did you expect instead? The steps that make it happen help the most."},
    {"feature", "Feature request",
     "What do you wish Tembrix could do? Tell us what you were making when you wanted it."},
    {"other", "Something else",
     "Anything about Tembrix: a question, something confusing, something you like."},
};

// One send's result as its worker posts it: the feedback id, or the error text.
struct SendResult {
  bool ok = false;
  std::string text;
};
// The one-result channel between a send's worker and the form. A form that stopped listening
// (a newer send replaced the receiver) leaves the worker's result unread.
struct SendChannel {
  std::mutex lock;
  std::optional<SendResult> result;
};

enum class Status : unsigned char { idle, sending, sent, failed };

struct FeedbackRecord {
  std::shared_ptr<SendChannel> result_receiver;
  std::string message;
  std::string email;
  std::optional<std::string> last_crash;
  Status status = Status::idle;
  std::string failure;                     // the error text while failed
  int kind = 0;                            // into k_kinds
  std::optional<std::string_view> copied;  // "message" or "address": the copy button pressed last
  bool open = false;
  bool include_info = true;
  bool assistant_drafted = false;
  bool focus_message = false;
  bool test_run = false;
};

// Opens the form: a form after a sent one starts blank; a known kind word chooses the kind; a
// given message replaces the text (else an unsent draft stays); the crash summary is read
// again (never in a test run); the e-mail, the info choice and a failure are kept.
void open_form(FeedbackRecord& r, const std::optional<std::string>& message,
               std::optional<std::string_view> kind, bool drafted, const std::optional<std::string>& crash);
// Closes it: a sent message is emptied and the status goes back to idle (a failure is dropped;
// an unsent message and the e-mail stay).
void close_form(FeedbackRecord& r);
// A finished send: the receiver goes; success makes the status sent, an error failed.
void store_feedback_result(FeedbackRecord& r, SendResult result);

// The service's request: kind, the trimmed message, "source" "app", the trimmed e-mail when
// given, and with the info the version and the system. A bug report with the info and a crash
// summary carries as much of the summary as fits under 4988 characters, when over 80 do.
nlohmann::json feedback_request(const FeedbackRecord& r, std::string_view app_version, std::string_view os);

// "<n> / 5000" above 4500 characters, else none.
std::optional<std::string> counter_text(std::string_view message);
// The info row's label and its detail.
std::string info_label(const FeedbackRecord& r);
std::string info_detail(const FeedbackRecord& r, std::string_view app_version, std::string_view os);
// The error box's sentence: the error without its trailing full stops, then the address.
std::string failure_text(std::string_view error, std::string_view support);
// The sent view's summary line: "<kind label>: “<message, blanks collapsed, first 70>…”".
std::string sent_summary(const FeedbackRecord& r);
// Whether Send can be pressed.
bool can_send(const FeedbackRecord& r);

}  // namespace app::feedback_ui
