#include "app/app/keys.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/app/app.h"
#include "app/app/editors/editor_actions.h"
#include "app/app/menu_items.h"
#include "app/app/palette/choose.h"
#include "app/app/palette/palette_state.h"
#include "app/app/picker/picker_app.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/view_sink.h"
#include "app/features/picker/picker.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/key_codes.h"

namespace app::app {
namespace {

using namespace ::app::shell::key_codes;

// This frame's presses (auto-repeats included) of the keys the action table binds.
std::vector<shortcuts::KeyPress> frame_presses(const std::vector<shortcuts::ShortcutPair>& list) {
  const ImGuiIO& io = ImGui::GetIO();
  std::vector<shortcuts::KeyPress> presses;
  std::vector<int> seen;
  for (const shortcuts::ShortcutPair& p : list) {
    const int k = p.binding.key;
    if (k < 0 || k >= IM_ARRAYSIZE(io.KeysDown)) continue;
    if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
    seen.push_back(k);
    if (ImGui::IsKeyPressed(k, true)) presses.push_back({k, io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper});
  }
  return presses;
}

// Whether the pointer is over the open sounds browser (its keys then go to the browser).
bool pointer_in_rect(const App& app, const ImGuiIO& io) {
  return app.panels.sounds_open && app.regions.left.contains({io.MousePos.x, io.MousePos.y});
}

// The project menu's commands: their keys still work over the projects home and a pending
// project dialog, where no other key reaches the song.
bool menu_command(std::string_view id) {
  for (std::string_view m :
       {"projects", "export", "save_as", "files", "reveal", "new", "close", "library", "save", "open"})
    if (id == m) return true;
  return false;
}

}  // namespace

std::vector<std::string_view> chord_actions(App& app) {
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return {};
  const ImGuiIO& io = ImGui::GetIO();
  // The project menu's chords come first and work wherever the keyboard is: over the home, a
  // pending dialog, the open palette and a text field alike. Their presses are taken out here,
  // so a lighter chord of the song on the same key does not fire as well.
  std::vector<shortcuts::ShortcutPair> list = shortcuts::shortcut_list();
  std::vector<shortcuts::KeyPress> presses = frame_presses(list);
  std::vector<shortcuts::ShortcutPair> menu = list;
  std::erase_if(menu, [](const shortcuts::ShortcutPair& p) { return !menu_command(p.action->id); });
  std::erase_if(list, [](const shortcuts::ShortcutPair& p) { return menu_command(p.action->id); });
  std::vector<std::string_view> ran = presses.empty()
                                          ? std::vector<std::string_view>{}
                                          : shortcuts::match_shortcuts(presses, menu, false, false);
  if (const projects_ui::HomeState& home = projects_ui::home_state(app);
      home.show_home || home.project_dialog)
    return ran;
  // The palette's and the picker's list keys are theirs only without a modifier held.
  const bool plain = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
  if (palette::state(app).open) {  // the palette reads its own keys and nothing else is matched
    using palette::PaletteKey;
    const auto key = [&app](PaletteKey k) {
      palette::palette_key(AppViewIo(app).io(), palette::state(app), k);
    };
    if (plain && ImGui::IsKeyPressed(k_up, true)) key(PaletteKey::up);
    if (plain && ImGui::IsKeyPressed(k_down, true)) key(PaletteKey::down);
    if (plain && ImGui::IsKeyPressed(k_enter, false)) key(PaletteKey::enter);
    if ((plain && shell::take_key_press(k_escape)) || (io.KeyCtrl && ImGui::IsKeyPressed('K', false)))
      key(PaletteKey::close);
    return ran;
  }
  // Ctrl-K opens the palette, even from a text field; nothing else is matched that frame.
  if (io.KeyCtrl && ImGui::IsKeyPressed('K', false)) {
    palette::open_palette(app, "");
    return ran;
  }
  // An open device picker takes the arrows, Return and Escape; its search field has the rest,
  // and no key of the song is matched while it is open.
  if (picker::picker_is_open(app)) {
    using picker::PickerKey;
    for (const auto& [key, what] :
         {std::pair{k_up, PickerKey::up}, std::pair{k_down, PickerKey::down},
          std::pair{k_enter, PickerKey::enter}, std::pair{k_escape, PickerKey::close}})
      if (plain && (key == k_escape ? shell::take_key_press(key)
                                    : ImGui::IsKeyPressed(key, key == k_up || key == k_down)))
        picker::picker_key(app, what);
    return ran;
  }
  // A field that asked for the keyboard and has not got it yet takes what is typed meanwhile.
  const bool typing = text_field_focused();
  // The overlay key: "?" tapped keeps the shortcuts overlay open, held shows it until released.
  // A held "?" is a peek: its repeats are the overlay's too and reach no shortcut (the plain
  // "/" would take the Shift-held repeat and open the assistant).
  const bool overlay_key = !typing && io.KeyShift && !io.KeyCtrl && !io.KeySuper;
  const bool overlay_pressed = overlay_key && ImGui::IsKeyPressed(k_slash, false);
  const bool overlay_repeat = !typing && !overlay_pressed &&
                              (overlay_key || shortcuts::overlay_state(app).hold_tracking) &&
                              ImGui::IsKeyPressed(k_slash, true);
  const bool overlay_escape =
      shortcuts::overlay_state(app).open && !io.KeyCtrl && !io.KeySuper && shell::take_key_press(k_escape);
  if (shortcuts::overlay_key_step(shortcuts::overlay_state(app), overlay_pressed, ImGui::IsKeyDown(k_slash),
                                  overlay_escape, app.frame_time))
    app.ui->request_repaint();
  if (overlay_pressed || overlay_repeat) return ran;
  // Up and Down over the piano roll's selected notes transpose them (Shift: an octave); over the
  // open sounds browser they are the browser's, and the notes stay.
  if (!typing && !io.KeyCtrl && !io.KeyAlt && !io.KeySuper && !pointer_in_rect(app, io)) {
    const int step = io.KeyShift ? 12 : 1;
    if (ImGui::IsKeyPressed(k_up, true) && editors::transpose_selected_notes(app, step)) return ran;
    if (ImGui::IsKeyPressed(k_down, true) && editors::transpose_selected_notes(app, -step)) return ran;
  }
  // Cut, copy and paste: a text field takes its own; otherwise the selected clips or notes.
  if (!typing && io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper)
    for (const auto& [key, item] : {std::pair{'X', "cut"}, std::pair{'C', "copy"}, std::pair{'V', "paste"}})
      if (ImGui::IsKeyPressed(key, false)) {
        run_menu_item(app, item);
        return ran;
      }
  if (presses.empty()) return ran;
  for (std::string_view id : shortcuts::match_shortcuts(presses, list, typing, pointer_in_rect(app, io)))
    ran.push_back(id);
  return ran;
}

void keyboard_step(App& app) {
  for (std::string_view id : chord_actions(app)) shortcuts::run_action(app, id);
}

bool text_field_focused() {
  return ImGui::GetCurrentContext() != nullptr && (ImGui::GetIO().WantTextInput || widgets::field_opening());
}

void add_command_key_press(App& app, char letter, bool shift) {
  if (letter < 'A' || letter > 'Z') return;
  // The toolkit's key codes are ASCII for letters.
  shell::tap_key(letter, shell::k_mod_command | (shift ? shell::k_mod_shift : 0));
  app.ui->request_repaint();
}

}  // namespace app::app
