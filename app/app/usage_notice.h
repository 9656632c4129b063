#pragma once
// What the user is told about usage sharing: the two cards of what is sent while it is on and
// what is never sent, and the body of the first-run notice around them. Main thread, inside a
// toolkit window (the notice's or the Privacy dialog's).

#include <optional>
#include <string>
#include <string_view>

#include "app/kit/widgets/widgets.h"

namespace app::app {

inline constexpr const char* k_sent_rows[] = {"Launches, first run, session length",
                                              "Which features get used, as counts",
                                              "Whether sound works: driver, rate, error type",
                                              "Errors you see, as a type, never the text",
                                              "Where in Tembrix's code a crash happened",
                                              "App version, Linux, chip, language",
                                              "Screen scale and a random ID",
                                              "Your Tembrix account, if you sign in"};
inline constexpr const char* k_never_sent_rows[] = {"Your audio",
                                                    "Project, track or device names",
                                                    "File paths",
                                                    "What you ask the assistant, or its replies",
                                                    "Plugin names",
                                                    "Your IP address or location",
                                                    "Keys, passwords or credentials"};
inline constexpr float k_disclosure_height = 202;

// The two cards side by side across the available width, 202 points high; the first card's
// heading is the caller's, the second's "NEVER SENT". Rows are clipped, never wrapped.
void usage_disclosure(std::string_view first_heading);

// The footer button of the two privacy modals: 28 high, as wide as its label at 12 points plus
// 28 (at least 72), its right edge at `right` and its top at `top`. The caller lays a row out
// from the right with the returned rect and acts on the click.
float modal_button_width(std::string_view label);
widgets::Response modal_button(std::string_view id, float right, float top, std::string_view label,
                               bool primary);

// The notice's answer: "OK" keeps sharing on, "Turn it off" turns it off.
struct NoticeBody {
  float width = 560;
  std::string_view title;
  std::string_view text;  // may be empty
};
// The notice's content, inside the modal the caller opened: title, text, the disclosure, the
// heard-from chips bound to `heard_from` and the answer row; the answer pressed this frame.
std::optional<bool> privacy_notice_body(const NoticeBody& body, std::optional<std::string>& heard_from);

}  // namespace app::app
