/*
 * Keeps the rules of the feedback record apart from any drawing. A report passes through
 * open_form, can_send, feedback_request and store_feedback_result, and close_form resets the
 * record. Status::sending is read here but never set, so whoever starts a send sets it. Lengths
 * are counted in characters, not bytes.
 */
#include "app/features/feedback/feedback_form.h"

#include <nlohmann/json.hpp>

#include "app/features/feedback/feedback_fields.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace app::feedback_ui {

namespace {

constexpr std::size_t k_counter_from = 4500;
constexpr std::size_t k_crash_room_limit = 4986;  // message + two line breaks + summary
constexpr std::size_t k_least_crash_room = 80;
constexpr std::size_t k_summary_chars = 70;

std::string trimmed(std::string_view text) { return std::string(util::unicode_trim(text)); }

std::string first_chars(std::string_view text, std::size_t chars) {
  std::string out(text);
  keep_chars(out, chars);
  return out;
}

}  // namespace

void open_form(FeedbackRecord& r, const std::optional<std::string>& message,
               std::optional<std::string_view> kind, bool drafted, const std::optional<std::string>& crash) {
  // Catches a success stored while the form was closed, which close_form could not clear. A status
  // of sending is left alone, so can_send stays false on reopening.
  if (r.status == Status::sent) {
    r.message.clear();
    r.status = Status::idle;
  }
  // A word that matches no kind leaves the earlier choice in place.
  if (kind)
    for (int i = 0; i < 3; ++i)
      if (k_kinds[i].word == *kind) r.kind = i;
  if (message) r.message = *message;
  r.assistant_drafted = drafted;
  r.open = true;
  r.last_crash = r.test_run ? std::nullopt : crash;
  r.focus_message = true;
  r.copied.reset();
}

void close_form(FeedbackRecord& r) {
  r.open = false;
  r.assistant_drafted = false;
  // Must run before the status is reset below, or a sent message would stay as a draft.
  if (r.status == Status::sent) r.message.clear();
  r.status = Status::idle;
  r.failure.clear();
}

void store_feedback_result(FeedbackRecord& r, SendResult result) {
  r.result_receiver.reset();
  r.status = result.ok ? Status::sent : Status::failed;
  r.failure = result.ok ? std::string() : std::move(result.text);
}

nlohmann::json feedback_request(const FeedbackRecord& r, std::string_view app_version, std::string_view os) {
  std::string message = trimmed(r.message);
  if (r.include_info && r.kind == 0 && r.last_crash) {
    const std::size_t n = util::char_count(message);
    // Compares before subtracting, because the unsigned difference would wrap for a longer
    // message.
    const std::size_t room = n > k_crash_room_limit ? 0 : k_crash_room_limit - n;
    // The two line breaks come on top of the room: 4900 characters leave 86, so the text ends at
    // 4988 at most. At 4906 the room is 80 and the summary is left out.
    if (room > k_least_crash_room) message += "\n\n" + first_chars(*r.last_crash, room);
  }
  nlohmann::json out = {{"kind", std::string(k_kinds[r.kind].word)}, {"message", message}, {"source", "app"}};
  if (const std::string email = trimmed(r.email); !email.empty()) out["email"] = email;
  if (r.include_info) {
    out["app_version"] = std::string(app_version);
    out["os"] = std::string(os);
  }
  return out;
}

std::optional<std::string> counter_text(std::string_view message) {
  const std::size_t n = util::char_count(message);
  // Exactly 4500 characters show nothing; 4501 give "4501 / 5000".
  if (n <= k_counter_from) return std::nullopt;
  return std::to_string(n) + " / 5000";
}

std::string info_label(const FeedbackRecord& r) {
  return r.kind == 0 && r.last_crash ? "Include app version, OS and the last crash"
                                     : "Include app version and OS";
}

std::string info_detail(const FeedbackRecord& r, std::string_view app_version, std::string_view os) {
  if (!r.include_info) return "Not included";
  return "Tembrix " + std::string(app_version) + " \u00b7 " + std::string(os);
}

std::string failure_text(std::string_view error, std::string_view support) {
  while (!error.empty() && error.back() == '.') error.remove_suffix(1);
  return std::string(error) + ". You can also email it to " + std::string(support) + ".";
}

std::string sent_summary(const FeedbackRecord& r) {
  std::string flat;
  bool blank = false;
  const std::string message = trimmed(r.message);
  // next_code_point moves pos itself, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < message.size();) {
    const char32_t cp = util::next_code_point(message, pos);
    if (util::is_white_space(cp)) {
      blank = true;
      continue;
    }
    // A run of white space is held back until a visible character follows, so "a \n b" becomes "a
    // b".
    if (blank && !flat.empty()) flat += ' ';
    blank = false;
    util::append_utf8(flat, cp);
  }
  // Counted after collapsing, so exactly 70 characters get no ellipsis.
  const bool longer = util::char_count(flat) > k_summary_chars;
  return std::string(k_kinds[r.kind].label) + ": \u201c" + first_chars(flat, k_summary_chars) +
         (longer ? "\u2026\u201d" : "\u201d");
}

bool can_send(const FeedbackRecord& r) {
  // A failed send passes this test, so it can be tried again.
  return !trimmed(r.message).empty() && !email_malformed(r.email) && r.status != Status::sending;
}

}  // namespace app::feedback_ui
