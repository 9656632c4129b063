/*
 * Draws one selectable row per option, each under an ID made from its index, so two options with
 * the same text stay separate rows.
 */
#include "app/features/projects/dropdown_options.h"

#include <imgui.h>

namespace app::projects {

void dropdown_options(std::span<const char* const> options, std::size_t current,
                      std::optional<std::size_t>& picked) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(options[i], i == current)) picked = i;
    ImGui::PopID();
  }
}

}  // namespace app::projects
