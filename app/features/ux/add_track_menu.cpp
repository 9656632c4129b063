/*
 * Draws the add-track popup from the snapshot and hands each click to `io.requests`; it changes no
 * project data itself. Titles and shortcut texts come from the action table, descriptions from the
 * local rows, one of which names the input `free_input` finds.
 */
#include "app/features/ux/add_track_menu.h"

#include <imgui.h>

#include <array>

#include "app/features/views/view_io.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "ui/actions/actions.h"

namespace app::ux {

// The trailing space is part of the prefix: "New New Bus" becomes "Bus", while "Newest" stays
// whole.
std::string strip_new(std::string_view title) {
  while (title.starts_with("New ")) title.remove_prefix(4);
  return std::string(title);
}

int free_input(const model::Project& project) {
  // Channels are 0-based here and 1-based in the result: with 0 and 1 taken, index 2 is free and 3
  // is returned. The size test keeps a channel of 64 or more from writing past the array.
  std::array<bool, 64> used{};
  for (const model::Track& t : project.tracks)
    if (t.kind == model::TrackKind::audio)
      for (std::uint64_t ch : t.input)
        if (ch < used.size()) used[ch] = true;
  for (std::size_t i = 0; i < used.size(); ++i)
    if (!used[i]) return static_cast<int>(i) + 1;
  return 1;
}

void add_track_menu(const views::ViewIo& io) {
  // The rows stand 1 point apart (each row keeps its point below), not at the style's item
  // spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // The menu is 300 points wide: its rows take the width the popup has.
  ImGui::Dummy(ImVec2(300, 0));
  struct Row {
    const char* action;
    int icon;
    std::string description;
  };
  const Row rows[] = {
      {"new_audio", 14,
       "Armed on input " + std::to_string(free_input(io.snap.project)) + ", ready to record"},
      {"new_instrument", 15, "Soft Keys to start; swap it in the sound browser"},
      {"new_drums", 16, "A kit, a beat and the step grid"},
      {"new_bus", 17, "Group tracks or host a shared effect"},
      {"new_click", 5, "The click on its own fader and output, kept out of the mix"},
  };
  for (const Row& r : rows) {
    const shortcuts::Action* a = shortcuts::find_action(r.action);
    // An id the action table lacks serves as its own title.
    const std::string title = a != nullptr ? strip_new(a->title) : r.action;
    if (widgets::menu_item(r.action, r.icon, title, r.description, shortcuts::shortcut_keys(r.action)))
      io.requests.run_action(r.action);
  }
  widgets::menu_separator();
  if (widgets::menu_item("record_now", 34, "Record Now", "Arms a track, counts in a bar and rolls",
                         shortcuts::shortcut_keys("record_now")))
    io.requests.run_action("record_now");
  if (widgets::menu_item("sounds", 18, "From the Sound Browser\u2026",
                         "Pick a sound and the right track is made for it",
                         shortcuts::shortcut_keys("sounds")))
    io.requests.open_sounds_browser();
  // Pairs with the push above; a return before it would leave the spacing changed for later
  // widgets.
  ImGui::PopStyleVar();
}

}  // namespace app::ux
