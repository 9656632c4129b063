#pragma once
// The body of the Privacy dialog: the title, the On/Off switch with what the choice means, what
// sharing sends, the closing remark and "Done". It only flips the flags it is given; saving the
// choice is the caller's. Main thread, inside a toolkit window.

#include <string_view>

namespace app::app {

struct UsageSharingPanel {
  float width = 0;
  std::string_view title;
  std::string_view subtitle;  // empty: none
  bool* consent = nullptr;    // the current choice, and where a new one goes
  bool* done = nullptr;       // set by "Done"
};
void usage_sharing_panel(const UsageSharingPanel& panel);

// The second line of the switch for a choice.
std::string_view sharing_line(bool consent) noexcept;

}  // namespace app::app
