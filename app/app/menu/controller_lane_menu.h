#pragma once
// The menu of a piano-roll controller lane as this build has it: the piano roll comes with the
// clip editors, so the menu holds only the "Other CC" list that picks the lane's controller.
// Main thread, inside the lane's open popup.

#include <cstdint>

namespace app::menu {

// The "Other CC" submenu of the lane showing `controller`; a click on a row makes that number
// the lane's controller. True when the controller changed this frame.
bool controller_lane_menu(std::uint8_t& controller);

}  // namespace app::menu
