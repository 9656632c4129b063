#include "app/features/menu/controller_lane_menu.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app/features/menu/menu_draw.h"

namespace app::menu {

bool controller_lane_menu(std::uint8_t& controller) {
  const auto chosen = menu::draw_menu({menu::cc_picker(controller)});
  if (!chosen || chosen->name != menu::k_lane_controller) return false;
  const nlohmann::json args = nlohmann::json::parse(chosen->args, nullptr, false);
  if (!args.is_object() || !args.contains("controller") || !args["controller"].is_number_unsigned())
    return false;
  // The rows scroll inside the submenu, where a click does not close the menu by itself.
  ImGui::CloseCurrentPopup();
  const auto number = args["controller"].get<std::uint32_t>();
  if (number > 127 || number == controller) return false;
  controller = static_cast<std::uint8_t>(number);
  return true;
}

}  // namespace app::menu
