#include "app/app/midi_strip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/floating_area.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/learn_target.h"
#include "app/kit/views/list_pieces.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/labels.h"
#include "ui/actions/messages.h"
#include "ui/view_calc/midi_learn_record.h"

namespace app::app {

namespace {
namespace theme = panels::theme;
}  // namespace

MidiLearnUi& midi_learn_state(App& app) { return app.view_states.of<MidiLearnUi>(); }

bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  bool used = false;
  show_floating_area({"midi_learn_strip", {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 56}, {0.5f, 0}, true},
                     [&] { views::learn_strip_row(text, armed, used); });
  if (escape_cancels) ::app::shell::note_escape_layer();
  return used || (escape_cancels && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
}

// MIDI learn, while the inspector has armed it for a parameter: `engine_state` is the newest
// reading of the engine's learn state (none yet: an error or no object); the strip says what to
// move, or that no controller is connected, and its Cancel or Escape stops learning. When
// learning ends with a link learned, "Learned: <line>" shows for 2.5 s, with no way to cancel it.
std::optional<double> MidiLearnUi::step(const views::Snapshot& snapshot, views::CommandSink& sink,
                                        const commands::CmdResult& engine_state,
                                        std::optional<Target>& target, bool no_inputs) {
  constexpr double k_learned_seconds = 2.5, k_armed_repaint = 0.12, k_note_repaint = 0.2;
  auto learned_note = [&](const nlohmann::json& last) {
    if (auto map = view_calc::midi_map_from_json(last))
      learned_line.emplace("Learned: " + midi_map_line(snapshot.project, *map), snapshot.frame_time);
  };
  if (target) {
    // Without a reading nothing is compared: a link is new only against an earlier reading.
    const bool read = engine_state && engine_state->is_object();
    const nlohmann::json last = read ? engine_state->value("last", nlohmann::json()) : nlohmann::json();
    if (read && !learn_last) learn_last = last;
    if (read && target->answered && !engine_state->value("learning", false)) {
      target.reset();
      if (last != *learn_last) learned_note(last);
      learn_last.reset();
    } else {
      if (read && last != *learn_last) {
        learned_note(last);
        learn_last = last;
      }
      model::MidiMap wanted;
      wanted.track = target->track;
      if (!target->device.empty()) wanted.plugin = target->device;  // none: a control of the track
      wanted.param = target->param;
      const std::string what = midi_ui::target_label(snapshot.project, wanted);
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
    // The note only tells; it has no Cancel and leaves Escape to the views.
    if (snapshot.frame_time - learned_line->second >= k_learned_seconds) {
      learned_line.reset();
    } else {
      (void)midi_learn_strip(learned_line->first, false, false);
      return k_note_repaint;
    }
  }
  return std::nullopt;
}

std::string waiting_line(const model::Project& project, const nlohmann::json& state) {
  const std::string waiting = state.is_object() ? state.value("waiting_for", std::string()) : std::string();
  if (waiting == "control") {
    std::uint64_t cc = 0;
    // The engine reports the controller that moved under "move".
    if (auto m = state.find("move"); m != state.end() && m->is_object())
      if (auto c = m->find("cc"); c != m->end() && c->is_number_integer() && c->get<std::int64_t>() >= 0)
        cc = c->get<std::uint64_t>();
    return "CC " + std::to_string(cc) + " moved. Now move the control in Tembrix it should drive.";
  }
  if (waiting == "cc") {
    std::string what;
    if (auto t = state.find("touched"); t != state.end()) what = midi_ui::target_label_of_value(project, *t);
    return "Now move a knob, fader or button on your controller for " + what + ".";
  }
  return "Move a control in Tembrix (any knob, fader, pan, mute or solo), then the knob, fader or button on "
         "your controller. Either order.";
}

namespace {

// Asks for the MIDI inputs when learning begins, at most once in 2 s.
void ask_midi_inputs(App& app, MidiLearnUi& learn) {
  if (learn.devices_asked_at > 0 && app.frame_time - learn.devices_asked_at < 2.0) return;
  learn.devices_asked_at = app.frame_time;
  send_command_threaded(app, "midi_devices", nlohmann::json::object(), &on_midi_devices);
}

}  // namespace

void learn_all_view(const views::ViewIo& io, MidiLearnUi& learn) {
  const model::Project& project = io.snap.project;
  const double now_time = io.snap.frame_time;
  auto learned_note = [&](const nlohmann::json& last) {
    if (auto map = view_calc::midi_map_from_json(last))
      learn.learned_line.emplace("Learned: " + midi_map_line(project, *map), now_time);
  };
  if (now_time - learn.polled_at > 0.12) {
    learn.polled_at = now_time;
    const nlohmann::json before =
        learn.state.is_object() ? learn.state.value("last", nlohmann::json()) : nlohmann::json();
    const commands::CmdResult now = io.reads.midi_learn_state();
    if (now && now->is_object()) {
      const nlohmann::json last = now->value("last", nlohmann::json());
      if (now->value("learning", true) == false && learn.toggles_answered >= learn.toggles_sent) {
        learn.learning_all = false;
        learn.state = nlohmann::json();
        return;
      }
      if (last != before) learned_note(last);
      learn.state = *now;
    }
  }
  io.sink.request_repaint_after(0.12);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 56), ImGuiCond_Always,
                          ImVec2(0.5f, 0));
  const std::vector<std::string> inputs = io.reads.midi_inputs();
  LearnWindowView view{project, learn.state, now_time, inputs, learn.learned_line};
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
  if (ImGui::Begin("midi_learn", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    midi_ui::midi_learn_window(view);
  }
  ImGui::End();
  ImGui::PopStyleVar();
  if (view.remove_index) io.sink.send("midi_map_remove", {{"index", *view.remove_index}});
  if (view.remove_all) io.sink.send("midi_map_remove", {{"all", true}});
  if (view.close) io.requests.toggle_midi_learn();
}

void midi_learn_step(App& app) {
  std::optional<views::LearnShared::Target>& armed = app.shared_views.learn.target;
  std::optional<MidiLearnUi::Target> target;
  if (armed)
    target =
        MidiLearnUi::Target{armed->track, armed->device, armed->param, !armed->answered || *armed->answered};
  MidiLearnUi& learn = midi_learn_state(app);
  if (target) learn.learning_all = false;  // a control's own learn replaces free learning
  // A control's learn that just began: an earlier "Learned: …" note is done with, and the strip
  // says whether a controller is connected.
  if (armed && armed->answered && armed->answered != learn.devices_asked_for) {
    learn.devices_asked_for = armed->answered;
    learn.learned_line.reset();
    learn.state = nlohmann::json();
    learn.polled_at = 0;
    ask_midi_inputs(app, learn);
  }
  if (learn.learning_all && app.project) return learn_all_view(AppViewIo(app).io(), learn);
  AppViewIo app_io(app);
  const views::ViewIo io = app_io.io();
  if (target && app.frame_time - learn.polled_at > 0.12) {
    // Polled every 0.12 s; a failed reading keeps the one before.
    learn.polled_at = app.frame_time;
    if (const commands::CmdResult now = io.reads.midi_learn_state(); now && now->is_object()) {
      learn.state = *now;
      learn.state_answered = target->answered;
    }
  }
  // The stored reading ends learning only when it was taken after the engine answered.
  if (target) target->answered = target->answered && learn.state_answered;
  const commands::CmdResult engine_state = target && learn.state.is_object()
                                               ? commands::CmdResult(learn.state)
                                               : commands::CmdResult(util::fail("no learn state yet"));
  const std::optional<double> repaint =
      learn.step(io.snap, io.sink, engine_state, target, io.reads.midi_inputs().empty());
  if (armed && !target) armed.reset();
  if (repaint) io.sink.request_repaint_after(*repaint);
}

}  // namespace app::app

namespace app::midi_ui {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

// The title row: "● MIDI Learn" and, at the right end, Done (sets `close`).
void learn_header_row(bool& close, float width) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, "\u25cf MIDI Learn", theme::rgb(79, 179, 200),
                 {top.x, top.y + ImGui::GetFrameHeight() * 0.5f}, 13);
  ImGui::SetCursorScreenPos(
      ImVec2(top.x + width - ImGui::CalcTextSize("Done").x - ImGui::GetStyle().FramePadding.x * 2, top.y));
  if (ImGui::Button("Done")) close = true;
}

// One link: its controller, the control it drives and Remove (sets `remove_index` to `index`).
void learned_row(const model::Project& project, const model::MidiMap& m, std::size_t index,
                 std::optional<std::size_t>& remove_index) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float mid = row.y + ImGui::GetFrameHeight() * 0.5f;
  ImDrawList* rp = ImGui::GetWindowDrawList();
  const panels::Rect cc =
      pw::paint_text(rp, pw::k_left_center, cc_label(m), theme::k_text_dim, {row.x, mid}, 10.5f);
  const panels::Rect target = pw::paint_text(rp, pw::k_left_center, target_label(project, m), theme::k_text,
                                             {cc.right + 10, mid}, 11);
  // The texts as the row's first item, as tall as the button beside them.
  ImGui::Dummy(ImVec2(target.right - row.x, ImGui::GetFontSize()));
  remove_button(index, remove_index);
}

// The project's links in map order, in a scroll area at most 180 points tall.
void learned_list(const model::Project& project, std::optional<std::size_t>& remove_index, float width) {
  views::scroll_list(
      "learned", 180,
      [&] {
        for (std::size_t i = 0; i < project.midi_map.size(); ++i)
          learned_row(project, project.midi_map[i], i, remove_index);
      },
      width);
}

}  // namespace

std::string target_label_of_value(const model::Project& project, const nlohmann::json& value) {
  const auto map = view_calc::midi_map_from_json(value);
  return map ? target_label(project, *map) : std::string();
}

void midi_learn_window(app::LearnWindowView& v) {
  constexpr float k_width = 380;
  ImDrawList* p = ImGui::GetWindowDrawList();
  auto text = [&](std::string_view t, theme::Color c, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(k_width, pw::paint_wrapped_text(p, t, c, {at.x, at.y}, k_width, size)));
  };
  auto space = [](float h) { ImGui::Dummy(ImVec2(1, h)); };
  learn_header_row(v.close, k_width);
  space(4);
  text(app::waiting_line(v.project, v.state), theme::k_text, 11.5f);
  if (v.midi_inputs.empty()) {
    space(2);
    text("No MIDI controller is connected.", theme::k_error, 10.5f);
  }
  if (v.learned && v.now - v.learned->second < 4.0) {
    space(4);
    text(v.learned->first, theme::k_accent, 11);
  }
  space(6);
  pw::caps_label("LEARNED IN THIS PROJECT (" + std::to_string(v.project.midi_map.size()) + ")");
  if (v.project.midi_map.empty()) {
    text("None yet", theme::k_text_dim, 10.5f);
    return;
  }
  learned_list(v.project, v.remove_index, k_width);
  if (ImGui::Button("Remove all")) v.remove_all = true;
}

void toggle_midi_learn(app::App& app) {
  app::MidiLearnUi& learn = app::midi_learn_state(app);
  // A control's own learn counts as learning too: the toggle then ends it.
  const bool learning = learn.learning_all || app.shared_views.learn.target.has_value();
  app.shared_views.learn.target.reset();
  learn.learn_last.reset();
  learn.learning_all = !learning;
  learn.state = nlohmann::json();
  learn.polled_at = 0;
  const std::uint64_t toggle = ++learn.toggles_sent;
  app::send_command(app, "midi_learn", {{"on", learn.learning_all}},
                    [toggle](app::App& a, const commands::CmdResult& result) {
                      app::MidiLearnUi& l = app::midi_learn_state(a);
                      l.toggles_answered = std::max(l.toggles_answered, toggle);
                      app::report_command_error(a, result);
                    });
  if (learn.learning_all) app::ask_midi_inputs(app, learn);
}

}  // namespace app::midi_ui
