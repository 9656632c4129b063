/*
 * Draws the channel dropdown and writes the choice straight into the caller's settings.
 */
#include "app/features/app/talk_settings.h"

#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/menu/menu_draw.h"

namespace app::app {

bool talk_settings(TalkSettings& settings) {
  // A device that reports 0 channels is still offered one.
  const std::uint32_t channels =
      std::clamp<std::uint32_t>(settings.device_channels, 1, menu::k_mic_channels_max);
  const std::string shown = settings.channel == 0 ? "All" : "In " + std::to_string(settings.channel);
  bool changed = false;
  if (ImGui::BeginCombo("##talk_ch", shown.c_str())) {
    const auto chosen = menu::draw_menu(menu::mic_channel_menu(channels, settings.channel));
    if (chosen && chosen->name == "mic_channel") {
      // Parsing without exceptions yields a discarded value for bad text; that is no object, so
      // the channel stays as it was.
      const nlohmann::json args = nlohmann::json::parse(chosen->args, nullptr, false);
      const auto channel = args.is_object() ? args.value("channel", settings.channel) : settings.channel;
      // Compared before the assignment, so choosing the current channel again returns false.
      changed = channel != settings.channel;
      settings.channel = channel;
    }
    ImGui::EndCombo();
  }
  return changed;
}

}  // namespace app::app
