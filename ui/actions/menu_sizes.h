#pragma once
// Heights of the scrolling bodies of long popup lists (points) and the automation menu's least
// width: the menu model asks for them and the view kit's scrolling list draws them.

namespace app::views {

inline constexpr float k_automation_menu_height = 360, k_automation_menu_width = 190;
inline constexpr float k_synth_menu_height = 420, k_controller_menu_height = 260;

}  // namespace app::views
