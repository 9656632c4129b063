#pragma once
// The "Other CC" list of a piano-roll controller lane's menu, which picks the lane's controller
// from the numbers the lane menu does not name itself. Main thread, inside the lane's open popup.

#include <cstdint>

namespace app::menu {

// The "Other CC" submenu of the lane showing `controller`; a click on a row makes that number
// the lane's controller. True when the controller changed this frame.
bool controller_lane_menu(std::uint8_t& controller);

}  // namespace app::menu
