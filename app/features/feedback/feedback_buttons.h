#pragma once
// The buttons of the feedback dialogs: a primary or secondary button at least 80 wide and 28
// high that takes no click while disabled, and the thank-you dialog's Done. Main thread, inside
// a modal of the toolkit.

#include <string_view>

#include "app/kit/widgets/widgets.h"

namespace app::feedback_ui {

// Width: the text at 12 points + 28, at least 80.
float feedback_button_width(std::string_view text);
widgets::Response feedback_button(std::string_view text, bool primary, bool enabled);
// "Done" (primary, enabled); sets `done` when clicked.
void feedback_done_button(bool& done);

}  // namespace app::feedback_ui
