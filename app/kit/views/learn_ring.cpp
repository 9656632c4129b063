/*
 * Ties a track's own control to MIDI learn. On a call, learn_ring reads the control's state from
 * the project's mappings and the shared learn target, draws the pulse, runs the popup and turns
 * the menu's code into a command for the sink. The project is never edited here, so a new or
 * forgotten mapping shows once a later snapshot holds it, while the shared target changes at once.
 */
#include "app/kit/views/learn_ring.h"

#include <imgui.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/kit/views/learn_target.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "ui/actions/labels.h"

namespace app::views {
namespace {

// Whether `linked` (a link's or the learn target's track) names the control's `track`: the
// same text, or the id of the track that `track` names by its name.
bool same_track(const model::Project& project, std::string_view linked, std::string_view track) {
  // With a track of id "t1" named "Bass", a link to "t1" fits a control that calls its track
  // "Bass". Equal texts match first, even when the project has no such track.
  if (linked == track) return true;
  for (const model::Track& t : project.tracks)
    if (t.id == linked && t.name == track) return true;
  return false;
}

// The mapping of the control, if one was learned.
const model::MidiMap* mapping(const model::Project& project, std::string_view track, std::string_view param) {
  // A mapping with `plugin` set is passed over, so a device parameter of the same name is not
  // taken for the track's own. The first match in list order wins, and the pointer leads into the
  // project's list, so it must not be kept past it.
  for (const model::MidiMap& m : project.midi_map)
    if (!m.plugin && m.param == param && same_track(project, m.track, track)) return &m;
  return nullptr;
}

}  // namespace

bool learning_control(const model::Project& project, const LearnShared& learn, std::string_view track,
                      std::string_view param) {
  // An armed device parameter has a non-empty device, so it does not light a track control that
  // shares its name. With nothing armed the answer is false.
  const auto& t = learn.target;
  return t && t->device.empty() && t->param == param && same_track(project, t->track, track);
}

}  // namespace app::views

namespace app::inspector::panels::param {

std::optional<std::uint8_t> menu_items(bool learning, const std::optional<std::string>& learned, bool reset) {
  // The numbers are a contract: learn_ring tells the entries apart by code, so renumbering one
  // here means changing it there too.
  std::optional<std::uint8_t> chosen;
  if (learning) {
    ImGui::TextColored(ImVec4(0x9a / 255.0f, 0xa0 / 255.0f, 0xa9 / 255.0f, 1), "%s",
                       "Move a knob or fader on your controller\u2026");
    if (ImGui::Selectable("Cancel MIDI Learn")) chosen = 1;
  } else {
    if (ImGui::Selectable(learned ? "MIDI Learn again" : "MIDI Learn")) chosen = 0;
    if (ImGui::IsItemHovered())
      ::app::widgets::tooltip("Then move a knob, fader or button on your MIDI controller");
    if (learned && ImGui::Selectable(("Forget MIDI (" + *learned + ")").c_str())) chosen = 2;
  }
  if (reset) {
    ImGui::Separator();
    if (ImGui::Selectable("Reset to default")) chosen = 3;
  }
  if (chosen) ImGui::CloseCurrentPopup();
  return chosen;
}

}  // namespace app::inspector::panels::param

namespace app::midi_ui {
namespace {

namespace theme = panels::theme;
constexpr theme::Color k_learn = theme::rgb(0x5c, 0xd6, 0xff);

}  // namespace

void start_learning(views::LearnShared& learn, views::CommandSink& sink, views::LearnShared::Target target) {
  nlohmann::json args{{"on", true}, {"track", target.track}, {"param", target.param}};
  if (!target.device.empty()) args["plugin"] = target.device;
  // Each arming gets a flag of its own, shared with its reply. A late reply to an earlier arming
  // then marks the earlier flag and leaves the new target waiting.
  target.answered = std::make_shared<bool>(false);
  sink.send_reporting("midi_learn", std::move(args),
                      [answered = target.answered](views::CommandSink& s, const commands::CmdResult& result) {
                        *answered = true;
                        // By now the flag is set, so a refused command counts as answered too.
                        if (!result) s.show_status(result.error(), true);
                      });
  // The move comes last because the arguments and the reply's capture are taken from `target`
  // above.
  learn.target = std::move(target);
}

void stop_learning(views::LearnShared& learn, views::CommandSink& sink) {
  // Cleared without waiting for the reply, so the ring is gone at the next state read.
  learn.target.reset();
  sink.send("midi_learn", {{"on", false}});
}

void forget_mapping(views::CommandSink& sink, std::string_view track, std::string_view device,
                    std::string_view param) {
  nlohmann::json args{{"track", track}, {"param", param}};
  if (!device.empty()) args["plugin"] = device;
  sink.send("midi_map_remove", std::move(args));
}

LearnState learn_state_of(const model::Project& project, const views::LearnShared& learn,
                          std::string_view track, std::string_view param) {
  const model::MidiMap* learned = views::mapping(project, track, param);
  return {learned ? std::optional<std::string>(cc_label(*learned)) : std::nullopt,
          views::learning_control(project, learn, track, param)};
}

std::optional<views::LearnChoice> learn_ring(const views::Snapshot& snapshot, views::CommandSink& sink,
                                             views::LearnShared& learn, panels::Rect control,
                                             std::string_view track, std::string_view param) {
  // Read once, ahead of the menu, so ring and entries agree within the frame; a choice made below
  // shows from the next call.
  const LearnState state = learn_state_of(snapshot.project, learn, track, param);
  if (state.is_target) {
    // Pulses about twice a second between 45 % and 85 % opacity, in whole 255ths rounded down.
    const float a = std::fabs(std::sin(4.0f * static_cast<float>(snapshot.frame_time))) * 0.4f + 0.45f;
    theme::Color c = k_learn;
    // The opacity runs from 0.45 to 0.85, which gives alphas from 114 to 216.
    c.a = static_cast<std::uint8_t>(std::floor(a * 255));
    ImGui::GetWindowDrawList()->AddRect(ImVec2(control.left - 3, control.top - 3),
                                        ImVec2(control.right + 3, control.bottom + 3), theme::packed(c), 5.0f,
                                        0, 1.5f);
    sink.request_repaint();  // the ring keeps breathing while nothing else moves
  }
  // The separator keeps track "ab" with parameter "c" apart from track "a" with parameter "bc",
  // which would otherwise share one popup.
  const std::string popup = "learn\x1f" + std::string(track) + "\x1f" + std::string(param);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
      ImGui::IsMouseHoveringRect(ImVec2(control.left, control.top), ImVec2(control.right, control.bottom)))
    ImGui::OpenPopup(popup.c_str());
  if (!::app::widgets::begin_popup(popup.c_str())) return std::nullopt;
  const std::optional<std::uint8_t> code =
      inspector::panels::param::menu_items(state.is_target, state.label, false);
  // An open popup must be ended before the function returns, so the test for a choice waits until
  // after this call.
  ImGui::EndPopup();
  if (!code) return std::nullopt;
  // The menu was asked for no reset entry, so code 3 cannot come and the last branch stands for 2
  // alone.
  const std::optional<views::LearnChoice> chosen = *code == 0   ? views::LearnChoice::learn
                                                   : *code == 1 ? views::LearnChoice::stop
                                                                : views::LearnChoice::forget;
  switch (*chosen) {
    case views::LearnChoice::learn:
      start_learning(learn, sink, {std::string(track), std::string(), std::string(param), nullptr});
      break;
    case views::LearnChoice::stop:
      stop_learning(learn, sink);
      break;
    case views::LearnChoice::forget:
      forget_mapping(sink, track, {}, param);
      break;
  }
  return chosen;
}

}  // namespace app::midi_ui
