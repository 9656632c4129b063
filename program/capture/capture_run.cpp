#include "program/capture/capture_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app/app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/cloud/cloud.h"
#include "app/app/feedback/feedback.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/video/video_actions.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/inspector/inspector_view.h"
#include "app/features/ux/ux_state.h"
#include "engine/engine/engine.h"
#include "engine/library/saved_state.h"
#include "engine/model/project.h"
#include "headless/demo/demo_song.h"
#include "headless/startup/startup.h"
#include "program/capture/cloud_fixture.h"
#include "program/capture/demo_driver.h"
#include "program/capture/export_fixture.h"
#include "program/capture/feedback_fixture.h"
#include "program/capture/fixture_screen.h"
#include "program/capture/fixture_words.h"
#include "program/capture/live_demo.h"
#include "program/capture/picker_scene.h"
#include "program/capture/plugin_fixtures.h"
#include "program/capture/reference_fixture.h"
#include "program/capture/screenshot.h"
#include "program/capture/scripted_input.h"
#include "program/capture/settling.h"
#include "program/capture/takes_demo.h"

namespace app::capture {

namespace {

// The fixed point where a benchmark starts playback, and the frames before it measures.
constexpr double k_bench_play_from = 8.0;
constexpr std::uint32_t k_bench_warmup = 150;
constexpr std::uint32_t k_bench_play_frame = 90;
constexpr std::chrono::microseconds k_shot_busy_frame{16667};
// The --ask request goes to the assistant once the window has drawn this many frames.
constexpr std::uint32_t k_shot_ask_frames = 20;
constexpr double k_shot_play_from = 28.2;
constexpr double k_shot_play_for = 1.6;

// A screenshot scene's video dialog ("video-export", "video-relink"); other words open none.
void open_video_scene(App& app, std::string_view select) {
  if (select == "video-export")
    video_ui::video_actions(app).open_export(*app.project);
  else if (select == "video-relink")
    video_ui::video_actions(app).open_relink(*app.project);
}

// A later picture, its first half: the last picture's edit undone, the step's command run.
void next_shot_command(App& app, ScreenshotRun& s) {
  (void)app.engine->command("undo", nlohmann::json::object());
  const ShotStep& step = s.steps.front();
  if (!step.cmd.empty()) (void)main::run_cmd_entry(*app.engine, step.cmd);
  // As at the start, the run's project counts as saved (the header shows no edited mark).
  library::assume_saved(*app.host);
  s.step_selecting = true;
}

// Its second half, a frame later with the project the command made: the step's track and
// device selected, the panel's rectangle reported afresh and the picture waited for anew.
void next_shot_selected(App& app, ScreenshotRun& s) {
  ShotStep step = s.steps.front();
  app.startup.track = step.track;
  app.startup.fx = step.fx;
  app.selection = {};
  apply_track_option(app);
  // The device is not in the window's project yet: again on the next frame (the watchdog
  // bounds the wait).
  if (!step.fx.empty() && step.fx != "none" && !app.selection.selected_device) return;
  s.steps.erase(s.steps.begin());
  if (auto* view = app.view_table.find<inspector::InspectorView>(views::Slot::inspector))
    view->record().panel_rect.reset();
  s.shot_file = std::move(step.file);
  s.shot_frames = 0;
  s.quiet_frames = 0;
  s.shot_requested = false;
  s.shot_saved = std::make_shared<std::atomic<bool>>(false);
  s.step_selecting = false;
}

}  // namespace

std::vector<ShotStep> read_shot_steps(const char* path) {
  std::vector<ShotStep> steps;
  if (path == nullptr || *path == '\0') return steps;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields.size() < 4 || fields[0].empty()) continue;
    steps.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return steps;
}

Capture::Capture(const main::Options& options) : select(options.select) {
  if (options.screenshot) {
    shot.emplace();
    shot->shot_file = *options.screenshot;
    shot->steps = read_shot_steps(std::getenv("TEMBRIX_SHOT_STEPS"));
    write_pictures_fast();
  }
  // A benchmark run measures at least 30 frames.
  if (options.bench) {
    bench.emplace();
    bench->bench_frames = std::max<std::uint32_t>(*options.bench, 30);
  }
}

void Capture::song_built(engine::Engine& engine, const DemoSong& demo) {
  if (select != "takes") return;
  // The passes go beside a saved demo, so its project keeps finding them; else into the takes
  // demo's own private temporary folder (never the working folder).
  util::Result<std::filesystem::path> folder =
      demo.folder ? util::Result<std::filesystem::path>(std::filesystem::path(*demo.folder))
                  : takes_demo_folder();
  util::Status made =
      folder ? takes_ui::run_takes_demo(engine, demo.vocal_track, *folder) : util::fail(folder.error());
  if (!made) std::fprintf(stderr, "tembrix: takes demo failed: %s\n", made.error().c_str());
}

void Capture::start(App& app, const DemoSong& demo) {
  const main::Options& options = app.startup;
  fill_fixture_feedback(feedback_ui::form_of(app), options.select.value_or(""));
  if (options.demo && options.select == "notes-check") start_notes_check(app);
  if (options.demo && options.select == "notes") start_notes_correct(app);
  // The notes fixtures show the selected audio clip in the vocal notes editor.
  if (options.select == "notes" || options.select == "notes-raw" || options.select == "notes-check") {
    ux::ui_prefs(app).audio_editor_notes = true;
    app.panels.lower_tab = layout::LowerTab::editor;
    app.panels.lower_collapsed = false;
  }
  // A word's device demos come first, then its own preparation, then the made-up recording.
  if (options.demo || options.screenshot || options.bench) demo_fx_chains(app, options.select);
  if (options.select) {
    if (options.demo)
      apply_fixture_word(app, *options.select, demo);
    else
      apply_any_run_word(app, *options.select);
  }
  if (options.demo && options.rec_demo && start_rec_demo(*app.engine)) {
    app.project = std::make_shared<const model::Project>(app.engine->project());
    ++app.generation;
  }
  // --export: the export window, and with --export-run its scripted export.
  start_export_fixture(app);
  if (options.demo && options.select) start_reference_fixture(app, *options.select);
}

void Capture::ready(App& app) {
  fill_cloud_fixture(cloud_ui::store_of(app), app.startup.select.value_or(""));
  // The screenshot fixture library: a throw-away library and the screen --select asks for.
  if (app.startup.screenshot) apply_fixture_library(app);
  prepare_insert_fixture(app);
  if (app.startup.screenshot) open_video_scene(app, app.startup.select.value_or(""));
}

void Capture::frame_begin(App& app, const shell::FrameInfo& frame) {
  // The first frame records the run flags (and a no-audio screenshot's sample device error).
  fixture_first_frame(app);
  if (!bench) return;
  BenchRun& b = *bench;
  ++b.frames;
  app.ui->request_repaint();
  if (bench_waits(b.frames, app.shared_views.arrange.peaks)) return;
  if (b.frames >= k_bench_play_frame && !b.started) {
    b.started = true;
    (void)app.engine->command("transport_play", {{"from", k_bench_play_from}});
  }
  if (b.frames >= k_bench_warmup && frame.previous_cpu_time)
    b.bench_times.push_back(static_cast<float>(*frame.previous_cpu_time * 1000.0));
  std::size_t clips = 0;
  for (const model::Track& t : app.project->tracks) clips += t.clips.size();
  if (auto line = bench_report(b.bench_times, b.bench_frames, app.project->tracks.size(), clips)) {
    std::printf("%s\n", line->c_str());
    std::fflush(stdout);
    (void)app.engine->command("transport_stop", nlohmann::json::object());
    bench.reset();
    app.ui->close();
  }
}

void Capture::overlays(App& app) {
  ++overlay_frames;
  serve_picker_scene(app, picker_scene, overlay_frames);
}

void Capture::raw_input(App& app, shell::RawInput& input) {
  handle_raw_input(app, input);
  export_fixture_input(app, input);
}

bool Capture::frame_end(App& app, const shell::FrameInfo& frame) {
  (void)frame;
  if (!shot) return bench.has_value();
  return drive_screenshot(app, *shot);
}

bool drive_screenshot(App& app, ScreenshotRun& s) {
  app.ui->request_repaint();
  const bool busy = screenshot_busy(app);
  // While the run waits for a reply or a settling test, frames at the display's pace see it
  // end: drawn flat out (a busy view asks for every frame) they took a core from the work
  // the run waits for.
  const auto now = std::chrono::steady_clock::now();
  if (busy && now < s.last_frame_end + k_shot_busy_frame)
    std::this_thread::sleep_until(s.last_frame_end + k_shot_busy_frame);
  s.last_frame_end = std::chrono::steady_clock::now();
  ++s.shot_frames;
  if (s.step_selecting) {
    next_shot_selected(app, s);
    return true;
  }
  if (s.shot_saved->load()) {
    if (!s.steps.empty()) {
      next_shot_command(app, s);
      return true;
    }
    (void)app.engine->command("transport_stop", nlohmann::json::object());
    app.ui->close();
    return true;
  }
  if (s.shot_requested) return true;
  if (app.startup.ask && !s.ask_sent && s.shot_frames > k_shot_ask_frames) {
    s.ask_sent = true;
    assistant::send_request(app, *app.startup.ask);
    return true;
  }
  s.quiet_frames = busy ? 0 : s.quiet_frames + 1;
  if (busy || s.quiet_frames < 2 || !shot_settled(s.shot_frames)) return true;
  // With --ask the picture waits for the request to be sent and its turn to end (the
  // watchdog bounds a turn that never ends).
  if (app.startup.ask && (!s.ask_sent || assistant::request_running(app))) return true;
  if (s.shot_step) {
    const std::function<void(App&)> step = std::move(s.shot_step);
    s.shot_step = nullptr;
    step(app);
    return true;
  }
  if (app.startup.play && s.shot_phase == ScreenshotRun::ShotPhase::waiting) {
    s.shot_phase = ScreenshotRun::ShotPhase::playing;
    s.play_started_at = app.frame_time;
    const double from = app.startup.at.value_or(k_shot_play_from);
    (void)app.engine->command("transport_play",
                              {{"from", std::isfinite(from) ? nlohmann::json(from) : nullptr}});
    return true;
  }
  if (app.startup.play && app.frame_time - s.play_started_at < app.startup.play_for.value_or(k_shot_play_for))
    return true;
  s.shot_requested = true;
  app.ui->request_screenshot([file = s.shot_file, done = s.shot_saved](shell::Image image) {
    write_screenshot(file, image, *done);
  });
  return true;
}

bool shot_settled(std::uint32_t frames) { return frames >= k_shot_least_frames; }

std::unique_ptr<app::CaptureRun> make_capture(const main::Options& options) {
  if (!options.screenshot && !options.bench && !options.demo && !options.export_) return nullptr;
  return std::make_unique<Capture>(options);
}

void Capture::sound_list(App& app, std::vector<sounds_ui::SoundEntry>& entries) {
  if (const auto mode = plugin_fixture_mode(app.scripted())) fixture_plugins(entries, *mode);
}

std::optional<nlohmann::json> Capture::plugin_status(App& app) {
  // A screenshot run shows the same made-up scan on every computer.
  if (const auto mode = plugin_fixture_mode(app.scripted())) return fixture_scan_result(*mode);
  return std::nullopt;
}

Capture* capture_of(const App& app) { return dynamic_cast<Capture*>(app.capture.get()); }

void sort_frame_times(std::vector<float>& times) { std::sort(times.begin(), times.end()); }

bool bench_waits(std::uint32_t frames, const ::app::arrange::PeaksCache& peaks) {
  return frames >= k_bench_play_frame && !peaks.pending.empty();
}

std::optional<std::string> bench_report(std::vector<float> times, std::uint32_t samples, std::size_t tracks,
                                        std::size_t clips) {
  if (times.empty() || times.size() < samples) return std::nullopt;
  sort_frame_times(times);
  const std::size_t n = times.size();
  double sum = 0;
  for (float t : times) sum += t;
  auto at = [&](double q) { return times[std::min(static_cast<std::size_t>(std::floor(n * q)), n - 1)]; };
  return fmt::format(
      "bench: {} frames  mean {:.2f} ms  median {:.2f} ms  p95 {:.2f} ms  p99 {:.2f} ms  max {:.2f} ms  "
      "({} tracks, {} clips)",
      n, sum / n, at(0.5), at(0.95), at(0.99), times.back(), tracks, clips);
}

}  // namespace app::capture
