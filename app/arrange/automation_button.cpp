/*
 * Draws the small automation chip of one target and the menu it opens, and turns menu picks into
 * commands for the engine. The button looks the target's automation up in the project, shows its
 * mode as a letter and a colour, and lets the menu collect commands in a list. That list is sent
 * after the popup has been closed off, so the lanes are not walked while commands go out.
 */
#include "app/arrange/automation_button.h"

#include <imgui.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/model/project.h"

namespace app::automation_ui {
namespace {

namespace theme = panels::theme;

theme::Color mode_colour(automation::Mode m) {
  switch (m) {
    case automation::Mode::read:
      return theme::k_accent;
    case automation::Mode::touch:
      return theme::rgb(0x4f, 0xb3, 0xc8);
    case automation::Mode::latch:
      return theme::rgb(0xd9, 0xb8, 0x3c);
    case automation::Mode::write:
      return theme::rgb(0xdc, 0x4a, 0x41);
  }
  // Reached for a value outside the four enumerators; the switch has no default case, so a
  // compiler can warn when a mode is added without a colour.
  return theme::k_accent;
}

}  // namespace

// Turns a lane's key into the arguments that name the lane in a command. A key "send:abc" gives
// send = "abc" (5 is the length of the prefix), a key that split_fx can split gives plugin and
// param, and another key is passed whole as param.
nlohmann::json lane_target(std::string_view target, std::string_view key) {
  nlohmann::json out{{"target", target}};
  if (key.rfind("send:", 0) == 0) {
    out["send"] = key.substr(5);
  } else if (const auto fx = automation::split_fx(key)) {
    out["plugin"] = fx->first;
    out["param"] = fx->second;
  } else {
    out["param"] = key;
  }
  return out;
}

// The mode's numeric value is the index, so the letters must stay in the order of the enumerators,
// and a fifth mode needs a fifth letter here.
char mode_letter(automation::Mode mode) {
  static constexpr char k_letters[] = {'A', 'T', 'L', 'W'};
  return k_letters[static_cast<std::size_t>(mode)];
}

void automation_menu(const std::string& name, const automation::Automation& a, const std::string& target,
                     bool follows_clips, std::vector<MenuCommand>& out) {
  ImGui::TextDisabled("AUTOMATION  \u00b7  %s", name.c_str());
  ImGui::Separator();
  if (ImGui::MenuItem("Show automated lanes"))
    out.push_back({"automation_lane", {{"target", target}, {"show_automated", true}}});
  const bool any_shown =
      std::any_of(a.lanes.begin(), a.lanes.end(), [](const automation::Lane& l) { return l.shown; });
  // Hiding sends one command for each shown lane; the entry is greyed out when no lane is shown.
  if (ImGui::MenuItem("Hide all lanes", nullptr, false, any_shown))
    for (const automation::Lane& l : a.lanes)
      if (l.shown) {
        nlohmann::json args = lane_target(target, l.param);
        args["shown"] = false;
        out.push_back({"automation_lane", std::move(args)});
      }
  if (!a.lanes.empty()) ImGui::Separator();
  for (const automation::Lane& l : a.lanes) {
    // The bullet after the name marks a lane that has points, shown or not.
    const std::string label = l.param + (l.points.empty() ? "" : "  \u2022");
    if (ImGui::MenuItem(label.c_str(), nullptr, l.shown)) {
      nlohmann::json args = lane_target(target, l.param);
      args["shown"] = !l.shown;
      out.push_back({"automation_lane", std::move(args)});
    }
  }
  ImGui::Separator();
  for (std::size_t i = 0; i < automation::k_mode_names.size(); ++i) {
    const auto mode = static_cast<automation::Mode>(i);
    if (ImGui::MenuItem(std::string(automation::k_mode_names[i]).c_str(), nullptr, a.mode == mode))
      out.push_back({"automation_mode", {{"target", target}, {"mode", automation::k_mode_names[i]}}});
  }
  ImGui::Separator();
  // This command carries no target: the setting belongs to the project, not to the lane's track.
  if (ImGui::MenuItem("Automation moves with clips", nullptr, follows_clips))
    out.push_back({"automation_mode", {{"follow_clips", !follows_clips}}});
}

void automation_button(app::App& app, panels::Rect r, const std::string& target, const std::string& name) {
  const automation::Automation* a = automation::of(*app.project, target);
  if (a == nullptr) return;
  const bool any_shown =
      std::any_of(a->lanes.begin(), a->lanes.end(), [](const automation::Lane& l) { return l.shown; });
  const widgets::Response res = widgets::sense("auto_btn", r);
  // The chip lights up when the mode is other than read or when a lane is shown.
  widgets::paint_chip(res, std::string(1, mode_letter(a->mode)),
                      a->mode != automation::Mode::read || any_shown, mode_colour(a->mode));
  widgets::hover_text(
      res, "Automation: lanes and write mode (" + std::string(automation::to_string(a->mode)) + ")");
  if (res.clicked) ImGui::OpenPopup("automation_menu");
  std::vector<MenuCommand> collected;
  if (ImGui::BeginPopup("automation_menu")) {
    automation_menu(name, *a, target, app.project->automation_follows_clips, collected);
    ImGui::EndPopup();
  }
  for (MenuCommand& c : collected) app::send_command(app, c.name, std::move(c.args));
}

}  // namespace app::automation_ui
