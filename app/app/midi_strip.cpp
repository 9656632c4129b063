#include "app/app/midi_strip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/actions/labels.h"
#include "app/actions/messages.h"
#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/view_sink.h"
#include "app/inspector/param_model.h"
#include "app/view_calc/midi_learn_record.h"
#include "app/views/list_pieces.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::app {

namespace {
namespace theme = panels::theme;
constexpr float k_height = 34, k_pad = 12, k_gap = 10;
}  // namespace

MidiLearnState& midi_learn_state(App& app) { return app.view_states.of<MidiLearnState>(); }

bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The row's width: the title, the text and, while armed, the Cancel button, 10 apart.
  float width = k_pad + panels::widgets::text_width("\u25cf MIDI Learn", 12) + k_gap +
                panels::widgets::text_width(text, 11.5f) + k_pad;
  if (armed) width += k_gap + ImGui::CalcTextSize("Cancel").x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 56), ImGuiCond_Always,
                          ImVec2(0.5f, 0));
  ImGui::SetNextWindowSize(ImVec2(width, k_height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed(theme::k_bar));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(theme::k_accent));
  bool used = false;
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("midi_learn_strip", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 o = ImGui::GetWindowPos();
    ImGui::SetCursorScreenPos(ImVec2(o.x + k_pad, o.y + (k_height - ImGui::GetFrameHeight()) * 0.5f));
    views::learn_strip_row(text, armed, used);
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return used || (escape_cancels && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
}

std::optional<double> MidiLearnState::step(const views::Snapshot& snapshot, views::CommandSink& sink,
                                           const commands::CmdResult& engine_state,
                                           std::optional<Target>& target, bool no_inputs) {
  constexpr double k_learned_seconds = 2.5, k_armed_repaint = 0.12, k_note_repaint = 0.2;
  auto learned_note = [&](const nlohmann::json& last) {
    if (auto map = view_calc::midi_map_from_json(last))
      learned_line.emplace("Learned: " + midi_map_line(snapshot.project, *map), snapshot.frame_time);
  };
  if (target) {
    const nlohmann::json last =
        engine_state ? engine_state->value("last", nlohmann::json()) : nlohmann::json();
    if (!learn_last) learn_last = last;
    if (engine_state && !engine_state->value("learning", false)) {
      target.reset();
      if (last != *learn_last) learned_note(last);
      learn_last.reset();
    } else {
      if (last != *learn_last) {
        learned_note(last);
        learn_last = last;
      }
      model::MidiMap wanted;
      wanted.track = target->track;
      if (!target->device.empty()) wanted.plugin = target->device;  // none: a control of the track
      wanted.param = target->param;
      const std::string what = actions::target_label(snapshot.project, wanted);
      const std::string text =
          no_inputs ? "No MIDI controller is connected. Plug one in, then move a knob for " + what
                    : "Move a knob, fader or button on your controller for " + what;
      if (midi_learn_strip(text, true)) {
        target.reset();
        learn_last.reset();
        sink.send("midi_learn", {{"on", false}});
        return std::nullopt;
      }
      return k_armed_repaint;
    }
  }
  if (learned_line) {
    if (snapshot.frame_time - learned_line->second >= k_learned_seconds ||
        midi_learn_strip(learned_line->first, true, false))
      learned_line.reset();
    else
      return k_note_repaint;
  }
  return std::nullopt;
}

void midi_learn_step(App& app) {
  inspector::InspectorState* inspector = app.view_states.find<inspector::InspectorState>();
  std::optional<MidiLearnState::Target> target;
  if (inspector && inspector->learn_target)
    target = MidiLearnState::Target{inspector->learn_target->track, inspector->learn_target->device,
                                    inspector->learn_target->param};
  const commands::CmdResult engine_state =
      target ? app.engine->command("midi_learn_state", nlohmann::json::object())
             : commands::CmdResult(nlohmann::json());
  AppSink sink(app);
  const std::optional<double> repaint = midi_learn_state(app).step(
      snapshot_of(app), sink, engine_state, target, audio_state(app).midi_inputs.empty());
  if (inspector && inspector->learn_target && !target) inspector->learn_target.reset();
  if (repaint) app.ui->request_repaint_after(*repaint);
}

}  // namespace app::app
