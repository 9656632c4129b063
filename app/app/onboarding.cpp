/*
 * Carries the first run from frame to frame: a waiting starter project is opened, its kit is
 * loaded into a drum track, and a hint bubble asks for playback. onboarding_step drives the steps
 * in order, and they hand work on through the first-run notes in the shared views: opening the
 * project leaves a kit assignment there, which the kit step picks up later. What to do is decided
 * from the kit's install stage by starter_action and kit_action; the step functions carry the
 * decision out.
 */
#include "app/app/onboarding.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/welcome.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/kit/app/status.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/app/usage.h"
#include "app/kit/shell/shell.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/state.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/projects_model/home_model.h"

namespace app::app {
namespace {

// The kit of the starter project, and how long the first run waits for it: the starter beat's.
constexpr const char* k_starter_kit = projects_ui::k_starter_kit_pack;
constexpr double k_starter_wait = projects_ui::k_beat_wait;

// No value stands for a kit the library does not know or marks as missing; both deciders treat it
// like a failed install.
std::optional<std::string> kit_stage(const std::string& kit) {
  auto st = dsp::breaker::library::status_of(kit);
  if (!st || st->missing) return std::nullopt;
  return st->stage;
}

// Whether the device is a Breaker that already asks for the kit (it picks the kit up by itself
// once installed, so loading it again would only repeat the load).
bool plays_kit(const model::Plugin& device, const std::string& kit) {
  return device.kind == model::PluginKind::builtin && device.type == "breaker" &&
         dsp::breaker::kit_id_of(dsp::breaker::state::State::parse(device.state)) == kit;
}

// Compares the paths as text after normalizing, without touching the disk: "/a/./b" equals "/a/b",
// but a symbolic link does not equal its target. A project without a path matches nothing.
bool same_folder(const std::optional<std::string>& a, const std::string& b) {
  return a && std::filesystem::path(*a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// The pending note is cleared before the open is carried out, so the next frame does not open the
// project again. The assignment names no track, which lets kit_action pick the first drum track,
// and carries the folder so that kit_step holds it until that project is the open one.
void open_starter(App& app, const PendingProject& pending, bool with_kit) {
  FirstRunNotes& notes = app.shared_views.first_run;
  set_pending_project(notes, std::nullopt);
  if (with_kit) set_kit_assignment(notes, KitAssignment{"", k_starter_kit, pending.folder});
  firstrun::HomeAction open;
  open.kind = firstrun::HomeAction::Kind::Open;
  open.path = pending.folder;
  projects_ui::carry_out(app, open);
}

void starter_step(App& app) {
  // Held by value, so the folder can still be read after open_starter has cleared the note.
  const std::optional<PendingProject> pending = pending_project(app.shared_views.first_run);
  if (!pending) return;
  // The wait is counted from the program's start, not from the window's first frame.
  switch (starter_action(kit_stage(k_starter_kit), seconds_since_launch())) {
    case StarterAction::open_with_kit:
      open_starter(app, *pending, true);
      break;
    case StarterAction::open_without_kit:
      open_starter(app, *pending, false);
      break;
    case StarterAction::wait:
      if (auto st = dsp::breaker::library::status_of(k_starter_kit))
        set_loading_percent(app.shared_views.first_run, kit_progress(st->bytes, st->total));
      // Keeps frames coming without user input, so the progress moves on and the end of the wait
      // is noticed.
      app.ui->request_repaint_after(0.1);
      break;
  }
}

void kit_step(App& app) {
  FirstRunNotes& notes = app.shared_views.first_run;
  const std::optional<KitAssignment> pending = pending_kit(notes);
  if (!pending) return;
  // An assignment bound to a folder stays stored while another project is open; one without a
  // folder applies to whichever project is open.
  if (!pending->folder.empty() && !same_folder(app.project->path, pending->folder)) return;
  std::string track = pending->track;
  // `track` is a local copy that kit_action overwrites with the track it picked; the load command
  // below sends that id.
  switch (kit_action(kit_stage(pending->kit), *app.project, track, pending->kit)) {
    case KitAction::wait:
      break;
    case KitAction::drop:
      set_kit_assignment(notes, std::nullopt);
      break;
    case KitAction::load:
      // Cleared before the command goes out, so the following frames do not send the load again
      // while the reply is pending.
      set_kit_assignment(notes, std::nullopt);
      send_command_threaded(app, "breaker_kit_load", {{"track", track}, {"kit", pending->kit}},
                            &on_kit_loaded);
      break;
  }
}

}  // namespace

StarterAction starter_action(const std::optional<std::string>& stage, double since_launch) {
  if (!stage || *stage == "failed") return StarterAction::open_without_kit;
  // After the wait the project opens even though the kit is still installing; the assignment then
  // stays in kit_step until the stage is "done".
  if (*stage == "done" || since_launch > k_starter_wait) return StarterAction::open_with_kit;
  return StarterAction::wait;
}

// `track` is input and output: empty accepts the first drum track in project order, an id accepts
// that track alone. With t1 not a drum track and t2 one, an empty `track` becomes "t2", while "t1"
// gives drop.
KitAction kit_action(const std::optional<std::string>& stage, const model::Project& project,
                     std::string& track, const std::string& kit) {
  if (!stage || *stage == "failed") return KitAction::drop;
  if (*stage != "done") return KitAction::wait;
  for (const model::Track& t : project.tracks) {
    if (!track.empty() && t.id != track) continue;
    if (is_drum_track(t)) {
      track = t.id;
      return plays_kit(*t.instrument, kit) ? KitAction::drop : KitAction::load;
    }
    // The named track was found but is not a drum track, so the search ends instead of falling
    // back to another one.
    if (!track.empty()) break;
  }
  return KitAction::drop;
}

// A preview counts at whatever master level; otherwise the level must be above -70 dB, so exactly
// -70 is still silence.
bool sound_heard(bool output_running, bool preview_active, float master_db) {
  return output_running && (preview_active || master_db > -70.0f);
}

bool show_hint_bubble(panels::Vec2 at, const std::string& text) {
  constexpr ImU32 k_fill = panels::theme::packed(panels::theme::k_accent);
  constexpr panels::theme::Color k_ink = panels::theme::rgb(0x17, 0x14, 0x0e);
  constexpr float k_size = 12;
  constexpr int k_weight = 600;
  namespace pw = panels::widgets;
  // Measured ahead of the window, whose size must be set before Begin: a text 100 wide gives a
  // window 128 wide, 14 points free at each side.
  const float text_w =
      pw::paint_text(nullptr, pw::k_left_center, text, k_ink, {0, 0}, k_size, k_weight).width();
  const ImVec2 size(text_w + 28, 34);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  bool clicked = false;
  if (ImGui::Begin("play_coach", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    clicked = ImGui::InvisibleButton("bubble", size);
    ImDrawList* d = ImGui::GetWindowDrawList();
    // The arrow's tip lies 18 points from the left edge, the offset play_coach subtracts when it
    // places the bubble. Its base reaches one point into the body, which leaves no gap between
    // them.
    d->AddTriangleFilled(ImVec2(p.x + 12, p.y + 7), ImVec2(p.x + 18, p.y), ImVec2(p.x + 24, p.y + 7), k_fill);
    d->AddRectFilled(ImVec2(p.x, p.y + 6), ImVec2(p.x + size.x, p.y + size.y), k_fill, 5);
    const float body_mid = (p.y + 6 + p.y + size.y) * 0.5f;
    pw::paint_text(d, pw::k_left_center, text, k_ink, {p.x + 14, body_mid}, k_size, k_weight);
  }
  // End is due even when Begin returned false, and the pops must match the one colour and two
  // style variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return clicked;
}

void onboarding_step(App& app, const shell::FrameInfo& frame) {
  // The screen report (the usage events' screen buckets).
  (void)note_screen(app.shared_views.first_run, frame.pixels_per_point, frame.monitor_width.value_or(0));

  const bool capture = app.scripted();
  const AudioOutputStatus out = audio_settings::output_problem_text(audio_state(app).audio_devices);
  // The device report is asked for lazily (the audio window, the banner), so an output not yet
  // known counts as running here; a failed one never does.
  const bool running = out.state != AudioOutputStatus::State::problem;
  // A scripted run neither notes activity nor opens projects or loads kits; the hint can still
  // show.
  if (!capture) {
    note_activity(AppViewIo(app).io(), running);
    starter_step(app);
    // Read afresh, since starter_step may just have cleared the note; while a starter project
    // still waits, no kit is loaded.
    if (!pending_project(app.shared_views.first_run)) kit_step(app);
  }
  // After the starter step, which may have opened a project.
  play_coach(AppViewIo(app).io(), running);
}

void note_activity(const views::ViewIo& io, bool output_running) {
  const MeterState* master = io.reads.meter("master");
  // The louder channel counts; without a master meter, -120 lies below the threshold of
  // sound_heard and so reads as silence.
  const float master_db = master ? std::max(master->level[0], master->level[1]) : -120.0f;
  FrameActivity activity;
  activity.tracks = io.snap.project.tracks.size();
  activity.playing = io.snap.transport.playing;
  activity.recording = io.snap.transport.recording;
  activity.sound_heard = sound_heard(output_running, io.snap.transport.preview_active, master_db);
  const ActivityNote note = note_frame_activity(activity, seconds_since_launch());
  if (note.first_play) note_onboarding_step("first_play");
  // The coach asks for playback; it has happened.
  if (activity.playing) set_coach_hint(io.shared.first_run, std::nullopt);
}

// A hint that cannot show now, for example with the projects home open or no tracks, stays stored
// and appears once the conditions hold.
void play_coach(const views::ViewIo& io, bool output_running) {
  const std::optional<std::string> hint = coach_hint(io.shared.first_run);
  const std::optional<panels::Rect> target = coach_target(io.shared.first_run);
  if (!hint || io.requests.window_open(views::AppRequests::Window::projects_home) ||
      io.snap.project.tracks.empty() || !output_running || !target)
    return;
  // With the target's centre at x = 200 the bubble starts at 182 and its tip points at 200, 6
  // points below the target.
  if (show_hint_bubble({target->center().x - 18, target->bottom + 6}, *hint))
    set_coach_hint(io.shared.first_run, std::nullopt);
}

}  // namespace app::app
