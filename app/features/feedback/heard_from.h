#pragma once
// The optional "how did you hear about us" answer of the usage-sharing notice: one chip per
// answer in a wrapped row; a click picks a chip, a second click on it clears the answer. Main
// thread, inside the notice's window.

#include <optional>
#include <string>

namespace app::feedback_ui {

// Draws the chips in a wrapped row from the window's cursor across its available width;
// whether the answer changed this frame.
bool heard_from_chips(std::optional<std::string>& answer);

// The privacy block of the usage-sharing notice: the caption as a caps row and, 2 points below
// it, the heard-from chips with the notice's answer; whether the answer changed.
bool privacy_block(std::optional<std::string>& answer);

}  // namespace app::feedback_ui
