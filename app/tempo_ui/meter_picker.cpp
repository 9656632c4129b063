/*
 * Draws the meter chooser and turns a click or typed text into a meter_set command for one bar.
 * The target chips pick that bar, the grid and the custom field both send through send_meter, and
 * meter_flag_menu wraps the picker for a single existing change. The chosen target, the typed text
 * and the last error outlive the frame, keyed by ids under the picker's own id.
 */
#include "app/tempo_ui/meter_picker.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "app/app/app.h"
#include "app/arrange/arrange_state.h"
#include "app/widgets/widgets.h"
#include "engine/commands/timeline_cmds.h"
#include "panels/widgets.h"

namespace app::tempo_ui {
namespace {

namespace theme = panels::theme;

// A chip laid out at the toolkit's cursor.
bool chip_button(const std::string& id, const std::string& label, float w, float h, bool selected) {
  // Read before Dummy, which reserves the space and moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  return widgets::chip(id, {at.x, at.y, at.x + w, at.y + h}, label, selected).clicked;
}

void send_meter(app::App& app, std::int64_t bar, tempo::Sig sig) {
  app::send_command(app, "meter_set", {{"bar", bar}, {"sig", {sig.first, sig.second}}});
}

}  // namespace

bool meter_picker(app::App& app, const std::string& id, tempo::Sig current,
                  const std::vector<MeterTarget>& targets) {
  // Both pushes scope the "tgt" and "txt" keys below, so pickers with different ids keep separate
  // state.
  ImGui::PushID("meter_picker");
  ImGui::PushID(id.c_str());
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID tgt = ImGui::GetID("tgt");
  bool applied = false;
  ImGui::Dummy(ImVec2(236, 0));
  // The stored index may come from a longer list: 2 with one target left becomes 0, as does an
  // empty list.
  int chosen = std::clamp(memory->GetInt(tgt, 0), 0, std::max(static_cast<int>(targets.size()) - 1, 0));
  if (targets.size() >= 2) {
    ImGui::TextDisabled("APPLY FROM");
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (i > 0) ImGui::SameLine();
      const float w = panels::widgets::text_width(targets[i].label, 11.0f) + 16;
      if (chip_button("tgt" + std::to_string(i), targets[i].label, w, 20, static_cast<int>(i) == chosen))
        chosen = static_cast<int>(i);
    }
    memory->SetInt(tgt, chosen);
    ImGui::Dummy(ImVec2(0, 4));
  }
  // Without targets the meter applies from bar 1.
  const std::int64_t bar = targets.empty() ? 1 : targets[static_cast<std::size_t>(chosen)].bar;
  ImGui::TextDisabled("METER");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
  for (std::size_t i = 0; i < std::size(k_common_meters); ++i) {
    const tempo::Sig m = k_common_meters[i];
    if (i % 4 != 0) ImGui::SameLine();
    const std::string label = std::to_string(m.first) + "/" + std::to_string(m.second);
    if (chip_button("grid" + label, label, 54, 21, m == current)) {
      send_meter(app, bar, m);
      applied = true;
    }
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 5));

  // Any other meter, typed.
  static std::unordered_map<ImGuiID, std::string> texts, errors;
  // Must be taken before the PopID calls, or pickers would share one text and error.
  const ImGuiID key = ImGui::GetID("txt");
  std::string& text = texts[key];
  std::string& error = errors[key];
  ImGui::TextUnformatted("Custom");
  ImGui::SameLine();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  ImGui::PushItemWidth(70);
  const bool enter =
      ImGui::InputTextWithHint("##meter", "17/8", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopItemWidth();
  text = buf;
  ImGui::SameLine();
  const bool set = chip_button("set", "Set", 40, 20, false);
  std::string trimmed = text;
  // Blank input is emptied here, since npos erases everything; the next line then gets npos + 1 =
  // 0, which is harmless on an empty string.
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  if ((set || enter) && !trimmed.empty()) {
    const auto sig = timeline_cmds::parse_meter(nlohmann::json(trimmed));
    if (sig) {
      send_meter(app, bar, *sig);
      applied = true;
      text.clear();
    } else {
      error = sig.error();
    }
  }
  // A grid click also clears an error left by earlier typing; otherwise it stays on show across
  // frames.
  if (applied) error.clear();
  if (!error.empty())
    ImGui::TextColored(ImVec4(0xdc / 255.f, 0x4a / 255.f, 0x41 / 255.f, 1), "%s", error.c_str());
  ImGui::TextDisabled("Any meter: 1 to 32 beats of a 1, 2, 4, 8, 16 or 32 note.");
  // A change after bar 1 moves the tempo lane from mode 0 to 2; other modes are kept.
  if (applied && bar > 1 && arrange::state(app).tempo_lane_mode == 0) arrange::state(app).tempo_lane_mode = 2;
  ImGui::PopID();
  ImGui::PopID();
  return applied;
}

void meter_flag_menu(app::App& app, tempo::Sig sig, std::uint32_t bar_index) {
  // bar_index counts from 0, while the label and both commands count from 1.
  const std::string bar = std::to_string(bar_index + 1);
  ImGui::TextUnformatted(("Meter from bar " + bar).c_str());
  ImGui::Dummy(ImVec2(0, 2));
  // One target, so the "APPLY FROM" row is not drawn.
  if (meter_picker(app, "flag" + std::to_string(bar_index), sig,
                   {{static_cast<std::int64_t>(bar_index) + 1, "Bar " + bar}}))
    ImGui::CloseCurrentPopup();
  if (ImGui::MenuItem("Remove this change")) app::send_command(app, "meter_remove", {{"bar", bar_index + 1}});
}

}  // namespace app::tempo_ui
