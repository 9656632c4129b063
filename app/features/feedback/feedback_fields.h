#pragma once
// The two text fields of the feedback form: the optional e-mail row, outlined red while the
// address cannot be used, and the message box; both stop taking input at their limits and are
// disabled while a report is being sent. Main thread, inside the form's window.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app::feedback_ui {

inline constexpr std::size_t k_email_max_chars = 254;
inline constexpr std::size_t k_message_max_chars = 5000;

// Whether `email` (surrounding white space ignored) is not usable as a reply address: empty is
// fine; no "@", "@" first, over 254 bytes, no "." in the domain or one leading it, a trailing
// ".", white space, control characters, , ; < > " or a second "@" in the domain are not.
bool email_malformed(std::string_view email);

// `text` cut to its first `chars` characters, never splitting one.
void keep_chars(std::string& text, std::size_t chars);

// The summary of the previous run's crash from the crash record at `path` (the settings
// folder's "last-crash.json"): none when the file is missing, unreadable, not JSON, modified
// in the future or more than 14 days before `now`, or when the record names no crash.
std::optional<std::string> read_last_crash(const std::filesystem::path& path,
                                           std::filesystem::file_time_type now);

// "Email" and the field over `email`; whether it changed this frame.
bool email_row(std::string& email, bool sending);
// The message box over `message` (7 rows, 13-point text) with `hint` while empty; takes the
// keyboard focus once when `focus_request` is set, and clears it. Whether it changed.
bool message_field(std::string& message, std::string_view hint, bool sending, bool& focus_request);

}  // namespace app::feedback_ui
