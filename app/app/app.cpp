#include "app/app/app.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/app/assistant/assistant_app.h"
#include "app/app/audio_window.h"
#include "app/app/cloud/cloud.h"
#include "app/app/cloud/update_card.h"
#include "app/app/cloud/update_run.h"
#include "app/app/cloud/whats_new_panel.h"
#include "app/app/export_window.h"
#include "app/app/feedback/feedback.h"
#include "app/app/keys.h"
#include "app/app/kontrol_queue.h"
#include "app/app/layout/main_layout.h"
#include "app/app/menu/menu_bar.h"
#include "app/app/midi_strip.h"
#include "app/app/onboarding.h"
#include "app/app/privacy_window.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_dialog_view.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/replies.h"
#include "app/app/settings_files.h"
#include "app/app/sounds/sound_drag.h"
#include "app/app/studio/studio_app.h"
#include "app/app/talk.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/video/video_actions.h"
#include "app/app/video/video_viewer.h"
#include "app/app/view_sink.h"
#include "app/app/views/registry.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/inspector/param_model.h"
#include "app/features/studio/studio_ui.h"
#include "app/features/takes/take_comp.h"
#include "app/features/ux/ux_state.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/modal.h"
#include "app/kit/app/usage.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/url/url_events.h"
#include "engine/analytics/client.h"
#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"
#include "engine/library/saved_state.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/platform/folders.h"
#include "plugins/host.h"

namespace app::app {
namespace {

// The frame loop's paces: while something moves or a reply is awaited, and while idle.
constexpr double k_fast_pace = 0.016, k_idle_pace = 0.25;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Selects the track named `name` (ASCII case ignored) or the master; a track's take lanes open
// and its first clip with takes is selected and brought into view. False when no track has that
// name.
bool select_track_by_name(App& app, const std::string& name) {
  const model::Project& p = *app.project;
  if (lower_ascii(name) == k_master) {
    select_track(app.selection, k_master);
  } else {
    const model::Track* found = nullptr;
    for (const model::Track& t : p.tracks)
      if (lower_ascii(t.name) == lower_ascii(name)) {
        found = &t;
        break;
      }
    if (found == nullptr) {
      std::fprintf(stderr, "tembrix: no track named %s\n", name.c_str());
      return false;
    }
    select_track(app.selection, found->id);
    // Its take lanes open, and the first clip with takes is selected and brought into view.
    app.shared_views.arrange.take_lanes_shown.insert(found->id);
    for (const model::Clip& c : found->clips)
      if (c.takes) {
        select_clip(app.selection, p, c.id);
        app.shared_views.arrange.take_reveal =
            takes_ui::TakeReveal{found->id, c.start - 1, c.start + c.length + 1};
        break;
      }
  }
  return true;
}

}  // namespace

void apply_track_option(App& app) {
  if (!select_track_by_name(app, *app.startup.track)) return;
  const model::Project& p = *app.project;
  if (!app.startup.fx || *app.startup.fx == "none") return;
  const std::string& fx = *app.startup.fx;
  const std::string track = *app.selection.selected_track;
  const std::vector<model::Plugin>* chain = &p.master.chain;
  if (track != k_master) {
    const model::Track* t = find_track(p, track);
    if (fx == "instrument") {
      if (t->instrument) app.selection.selected_device = DeviceRef{track, t->instrument->id};
      return;
    }
    if (t->midi_fx && t->midi_fx->type == fx) {
      app.selection.selected_device = DeviceRef{track, t->midi_fx->id};
      return;
    }
    chain = &t->chain;
  }
  for (const model::Plugin& d : *chain)
    if (d.type == fx) {
      app.selection.selected_device = DeviceRef{track, d.id};
      return;
    }
}

App::~App() {
  // The listener holds the mailbox and the window handle; it must not outlive the window.
  if (engine) engine->set_listener(nullptr);
}

void on_project_changed(ProjectMailbox& mailbox, shell::Context& ui, const model::Project& project) {
  mailbox.put(std::make_shared<const model::Project>(project));
  ui.request_repaint();
}

std::unique_ptr<App> App::create(std::shared_ptr<engine::Engine> engine, std::shared_ptr<shell::Context> ui,
                                 const main::Options& options, const DemoSong& demo,
                                 std::unique_ptr<CaptureRun> capture) {
  auto app = std::make_unique<App>();
  app->capture = std::move(capture);
  app->engine = engine;
  app->host = library::host_of(*engine);
  app->ui = ui;

  // 1. The listener hands every changed project to the frame loop and wakes it.
  app->mailbox = std::make_shared<ProjectMailbox>();
  engine->set_listener([mailbox = app->mailbox, ui](std::uint64_t, const model::Project& project) {
    on_project_changed(*mailbox, *ui, project);
  });
  // 2. The first snapshot.
  app->project = std::make_shared<const model::Project>(engine->project());
  app->generation = 1;

  // 3. The command thread.
  auto [command_tx, command_rx] = CommandChannel::make();
  auto [reply_tx, reply_rx] = ReplyChannel::make();
  app->command_tx = std::move(command_tx);
  app->reply_tx = reply_tx;
  app->reply_rx = std::move(reply_rx);
  try {
    std::thread([rx = std::move(command_rx), tx = std::move(reply_tx), engine, ui]() mutable {
      engine::name_this_thread("tembrix-edits");
      edits_thread_main(std::move(rx), std::move(tx), std::move(engine), std::move(ui));
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "tembrix: edit thread: %s\n", e.what());
    std::abort();
  }

  // The views of the window's slots (the scripted run's words below set some of their records).
  views::make_views(*app);

  // 5. Start values.
  app->startup = options;
  app->demo = options.demo;
  // A height that is not a number (--track-h nan) keeps the default; the clamp would pass it on.
  if (options.track_h && !std::isnan(*options.track_h))
    app->shared_views.arrange.track_height = std::clamp(*options.track_h, 30.0f, 160.0f);
  if (options.lower && *options.lower > 0) app->panels.lower_height = *options.lower;
  app->panels.lower_collapsed = options.lower && *options.lower == 0;
  app->panels.inspector_open = !options.no_inspector;
  app->panels.assistant_open = !options.no_assistant;
  // --assistant-settings: the assistant panel open on its settings page; its model check starts
  // when the panel loads its settings, on its first frame.
  if (options.assistant_settings) {
    app->panels.assistant_open = true;
    assistant::assistant_panel(app->view_table).record().open_settings = true;
  }
  if (options.tab) {
    if (*options.tab == "editor") app->panels.lower_tab = layout::LowerTab::editor;
    if (*options.tab == "browser") app->panels.lower_tab = layout::LowerTab::plugins;
    if (*options.tab == "reference") app->panels.lower_tab = layout::LowerTab::reference;
  }

  // 6. --track and --fx, then the demo's selection.
  if (options.track) apply_track_option(*app);
  if (options.demo && demo.vocal_clip && !options.track)
    select_clip(app->selection, *app->project, *demo.vocal_clip);
  if (options.demo && demo.device && !options.track) app->selection.selected_device = *demo.device;
  // --clip n: clip n (from 0) of the --track track, else of the whole song in track order.
  if (options.clip) {
    std::uint64_t n = *options.clip;
    for (const model::Track& t : app->project->tracks)
      if (!options.track || app->selection.selected_track == t.id)
        for (const model::Clip& c : t.clips)
          if (n-- == 0) select_clip(app->selection, *app->project, c.id);
  }
  // The feedback form for this run: never sending in a test run (its screenshot scenes are the
  // scripted run's).
  feedback_ui::reset_feedback(feedback_ui::form_of(*app), app->scripted());
  // 7. The scripted run's words, made-up recording and export.
  if (app->capture) app->capture->start(*app, demo);

  // 8. The audio and MIDI device lists are asked for when first needed (the audio window, the
  // no-sound banner, MIDI learn), not here: on a machine without sound the device probe leaves
  // a silent stream running that costs most of a core while the window idles.

  const bool capturing = options.screenshot.has_value();
  const bool benching = options.bench.has_value();

  const std::filesystem::path settings = platform::settings_dir();
  // The usage client of a normal run, which a crash also reaches (the crash hook itself is
  // installed at the program's start, so that a fault leaves last-crash.json in every run).
  if (!capturing && !benching) {
    namespace ta = analytics;
    ta::init_global(ta::Options::make(settings / "analytics", std::string(ta::build_version())),
                    std::make_shared<ta::Http>());
  }
  // 7. ui.json (normal run, no demo); settings.json written whole once, so a file from an
  // older run gains the keys it lacks.
  if (!capturing && !options.demo) (void)ux::load_ui_prefs(ux::ui_prefs(*app), settings / "ui.json");
  // The usage-sharing record; a normal run starts the client with it (held until the first-run
  // notice is answered) and files the crash the last run left.
  if (load_consent(library::settings(*app->host), !capturing && !benching)) {
    if (util::Status saved = save_settings_and_consent(*app->host, consent_record()); !saved)
      std::fprintf(stderr, "tembrix: settings: %s\n", saved.error().c_str());
  }
  if (!capturing && !benching) {
    if (util::Status saved = save_settings(*app->host); !saved)
      std::fprintf(stderr, "tembrix: settings: %s\n", saved.error().c_str());
  }
  // The self-update: its preferences, the start-up notes and the daily check's schedule.
  cloud_ui::start_updates(*app, capturing || benching);
  // 11. Session: the demo counts as saved, so a capture run never asks to save on close.
  if (!capturing) {
    if (options.demo) library::assume_saved(*app->host);
  } else {
    library::assume_saved(*app->host);
  }
  // 16. ux.json (normal run, not bench).
  if (!capturing && !benching) {
    ux::UxState& kept = ux::state(*app);
    kept.ux_path = settings / "ux.json";
    (void)ux::load_ux_state(kept, *kept.ux_path);
    app->panels.sounds_open = kept.sounds_open;
  }
  // 20. Links: the one given on the command line, then those other processes forward.
  if (options.url) url::queue()->push(*options.url);
  app->url_listener = url::listen(url::queue(), ui);
  // The cloud panel's state: clean, with the stored sharer's name (a fixture's samples are the
  // scripted run's, filled when it gets ready).
  cloud_ui::init_cloud_state(cloud_ui::store_of(*app), app->scripted());

  // 12. The menu model; this desktop shows no global menu bar, so it is printed on request.
  if (std::getenv("TEMBRIX_MENU_DUMP") != nullptr) {
    std::fputs(menu::dump(menu::menu_bar(*app)).c_str(), stdout);
    std::fflush(stdout);
  }
  projects_ui::home_state(*app).show_home = false;
  // A demo that was asked for and could not be built, or a project that could not be opened,
  // says so in the window.
  if (demo.failed) app->show_status(*demo.failed, true);
  if (demo.not_opened) app->show_status(*demo.not_opened, true);
  // The screen the scripted run asks for.
  if (app->capture) app->capture->ready(*app);
  return app;
}

void close_request_step(App& app, bool close_requested) {
  if (!close_requested || app.close_confirmed) return;
  if (library::dirty_against(*app.host, *app.project)) {
    // The unsaved-changes prompt holds the quit until it is answered.
    app.ui->cancel_close();
    app.edited = true;
    projects_ui::home_state(app).project_dialog = projects_ui::unsaved_dialog(projects_ui::PendingStep{});
  } else {
    app.close_confirmed = true;
    library::session_end(*app.host);
  }
}

void App::show_status(std::string text, bool error) {
  if (error) note_error_shown(text);
  status = StatusMessage{std::move(text), error, frame_time};
}

void App::drain_replies() {
  while (std::optional<CommandReply> reply = reply_rx.try_recv()) {
    auto it = reply_fns.find(reply->id);
    if (it == reply_fns.end()) continue;
    ReplyFn fn = std::move(it->second);
    reply_fns.erase(it);
    if (fn) fn(*this, reply->result);
  }
}

void App::swap_snapshot() {
  ProjectPtr next = mailbox->take();
  if (!next) return;
  project = std::move(next);
  ++generation;
  repair_selection(selection, *project);
}

void App::read_meters(const nlohmann::json& m) {
  auto number = [&m](const char* key, double fallback) {
    auto it = m.find(key);
    return it != m.end() && it->is_number() ? it->get<double>() : fallback;
  };
  auto flag = [&m](const char* key) {
    auto it = m.find(key);
    return it != m.end() && it->is_boolean() && it->get<bool>();
  };
  TransportStatus t;
  // Anything but an object is no reading at all: every field at its default, no meter moves.
  if (!m.is_object()) {
    transport = t;
    return;
  }
  if (auto it = m.find("preview");
      it != m.end() && it->is_array() && it->size() >= 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
    t.preview_active = true;
    t.preview_elapsed = (*it)[0].get<double>();
    t.preview_length = (*it)[1].get<double>();
  }
  t.position = number("position", 0);
  // A count: a whole number of JSON's own, never a fraction or below zero.
  if (auto it = m.find("undo_depth");
      it != m.end() && it->is_number_integer() && (it->is_number_unsigned() || it->get<std::int64_t>() >= 0))
    t.undo_depth = it->get<std::uint64_t>();
  t.cpu = static_cast<float>(number("cpu", 0));
  t.playing = flag("playing");
  t.recording = flag("recording");
  t.count_in = flag("count_in");
  transport = t;

  static const nlohmann::json k_none;
  auto master = m.find("master");
  update_meter(meters["master"], master != m.end() ? *master : k_none, dt, frame_time);
  if (auto tracks = m.find("tracks"); tracks != m.end() && tracks->is_object())
    for (auto it = tracks->begin(); it != tracks->end(); ++it)
      update_meter(meters[it.key()], it.value(), dt, frame_time);
}

double App::repaint_delay() const {
  if (transport.playing || transport.recording) return k_fast_pace;
  for (const auto& [key, m] : meters)
    if (meter_above(m, -60.0f)) return k_fast_pace;
  if (assistant::request_running(*this)) return k_fast_pace;
  if (!reply_fns.empty()) return k_fast_pace;
  if (transport.count_in || transport.preview_active) return k_fast_pace;
  return k_idle_pace;
}

bool App::idle() const {
  // The idle pace already means no reply is awaited.
  const bool editing = ImGui::GetCurrentContext() != nullptr && ImGui::IsAnyItemActive();
  return !editing && repaint_delay() == k_idle_pace;
}

std::array<float, 4> App::clear_color() const {
  // Translucent needs a compositor; on X11 the window is cleared opaque.
  return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 1.0f};
}

void App::raw_input_hook(shell::RawInput& input) {
  if (capture) capture->raw_input(*this, input);
}

void App::on_exit() {
  end_usage_session();
  studio_ui::window_closed();
}

std::string window_title(const std::string& name, bool edited) {
  return edited ? name + " \u2014 Edited \u2014 Tembrix" : name + " \u2014 Tembrix";
}

void App::logic() { plugins::pump_main(0); }

void App::update(const shell::FrameInfo& frame) {
  // 1. Time step, clamped to 0.1 s.
  frame_time = frame.time;
  dt = std::isnan(frame.dt) ? 0.1 : std::min(frame.dt, 0.1);
  // 2-4. Replies, snapshot, transport and meters.
  drain_replies();
  shared_views.arrange.peaks.stamp_failures(frame_time);
  swap_snapshot();
  read_meters(engine->meters());
  // The scripted run's frame; the first frame records the run flags.
  if (capture) capture->frame_begin(*this, frame);
  if (!run_flags_set()) record_run_flags(false, !consent_record().enabled.has_value());

  // 7. Voice input; 8. window-wide keys; 9. the keyboard controller.
  talk_step(*this);
  keyboard_step(*this);
  kontrol_step(*this);
  // Replies and actions of this frame may have chosen another track.
  keep_device_with_track(selection);

  // 14. At most one link per frame: the cloud link opens the cloud panel; other links are
  // dropped.
  if (std::optional<std::string> link = url::queue()->take(256); link && cloud_ui::is_cloud_link(*link))
    cloud_ui::request_open_cloud(cloud_ui::store_of(*this));

  // 17. Plugin Studio requests of an outside agent.
  studio_ui::outside_requests_step(*this);

  // 20. Edited state, title and close request.
  if (generation != edited_generation) {
    edited_generation = generation;
    edited = library::dirty_against(*host, *project);
    menu::set_project_saved(menu::menu_bar(*this), project->path.has_value());
  }
  if (!scripted()) ui->set_title(window_title(project->name, edited));
  close_request_step(*this, frame.close_requested);

  // 22. The main layout, the screenshot step and the pacing.
  if (studio_ui::studio_screen(*this, {0, 0, frame.width, frame.height})) {
    // Plugin Studio replaces the main layout while it is open.
  } else if (projects_ui::home_state(*this).show_home) {
    projects_ui::projects_home_screen(AppViewIo(*this).io(), projects_ui::home_state(*this),
                                      {0, 0, frame.width, frame.height});
  } else {
    video_ui::video_pictures_step(*this);
    layout::main_layout(*this);
    video_ui::video_viewer_step(*this);
    video_ui::video_actions_step(*this);
    audio_settings_window(*this, frame.width);
    export_ui::export_window(*this, frame.width, frame.height);
  }
  projects_ui::show_project_dialog(AppViewIo(*this).io(), projects_ui::home_state(*this));
  sounds_ui::drag_and_overlays(*this);
  // The audio output check, the no-sound banner and the window fit (drawn over the layout).
  audio_watch_step(*this, frame);
  // MIDI learn's strip and window after the banner: both sit at the top centre, and what the
  // user is learning stays in front.
  midi_learn_step(*this);
  // First sound, the starter project, the kit assignment and the play coach.
  onboarding_step(*this, frame);
  // The hosted dialogs: usage sharing and Privacy, feedback, cloud.
  if (!capture || !capture->benching()) {
    privacy_step(*this);
    feedback_ui::feedback_step(*this);
    cloud_ui::cloud_step(*this);
    cloud_ui::updates_frame(*this);
    cloud_ui::update_card_step(AppViewIo(*this).io(), cloud_ui::update_card_state(*this));
    cloud_ui::whats_new_step(AppViewIo(*this).io());
  }
  // Escape closes an open right-click menu or popup, as it closes the dialogs.
  close_popup_on_escape();
  if (capture && capture->frame_end(*this, frame)) {
    // The scripted run paces its own frames.
  } else {
    // The same pace on every screen, the home too: what a command from outside or a menu's
    // choice opened (a dialog, the feedback form) shows without waiting for input.
    ui->request_repaint_after(repaint_delay());
    // A control holding its released value lets it go on time, input or not.
    if (const auto hold = ::app::inspector::panels::hold_ends_in(ImGui::GetTime()))
      ui->request_repaint_after(*hold);
  }
}

}  // namespace app::app
