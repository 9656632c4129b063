// The start-up of the application with its window.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/app/app.h"
#include "app/app/projects/project_actions.h"
#include "app/kit/shell/shell.h"
#include "app/kit/shell/window_icon.h"
#include "app/kit/url/url_events.h"
#include "app/kit/views/view.h"
#include "engine/content/crate.h"
#include "engine/control/server.h"
#include "engine/control/token.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/session.h"
#include "engine/library_engine/engine_host.h"
#include "engine/platform/folders.h"
#include "headless/demo/demo_song.h"
#include "headless/startup/startup.h"
#include "panels/theme.h"
#include "plugins/host.h"
#include "ui/projects_model/crate_fetch.h"

namespace app::main {
namespace {

bool window_size_ok(float points) { return std::isfinite(points) && points >= 1 && points <= 32767; }

[[noreturn]] void capture_watchdog(std::uint64_t seconds) {
  // In steps the sleep call can take whole, so that a limit of any size is waited out in full.
  constexpr std::uint64_t k_step = std::uint64_t{1} << 30;
  for (std::uint64_t left = seconds; left > 0;) {
    const std::uint64_t step = std::min(left, k_step);
    std::this_thread::sleep_for(std::chrono::seconds(static_cast<std::int64_t>(step)));
    left -= step;
  }
  std::fprintf(stderr, "tembrix: test capture did not finish in %llu s (window hidden or stalled); exiting\n",
               static_cast<unsigned long long>(seconds));
  std::fflush(stderr);
  std::_Exit(3);
}

// What the interface selects first in the demo: with --select keys, drums or master that
// part's track, clip and device (the keys' delay, the kick's compressor, the master limiter),
// else the lead vocal's first verse and its equaliser.
app::DemoSong demo_song(const DemoBuilt& built, const Options& options) {
  const ::app::demo::DemoIds& ids = built.ids;
  app::DemoSong song;
  if (built.folder) song.folder = built.folder->string();
  const auto device = [](const std::optional<std::string>& track, const std::optional<std::string>& id) {
    return track && id ? std::optional<app::DeviceRef>(app::DeviceRef{*track, *id}) : std::nullopt;
  };
  const std::string select = options.select.value_or("");
  if (select == "keys") {
    song.vocal_track = ids.keys_track;
    song.vocal_clip = ids.keys_clip;
    song.device = device(ids.keys_track, ids.keys_delay);
  } else if (select == "drums") {
    song.vocal_track = ids.kick_track;
    song.vocal_clip = ids.kick_clip;
    song.device = device(ids.kick_track, ids.kick_comp);
  } else if (select == "master") {
    song.vocal_track = ids.vox_track;
    song.vocal_clip = ids.vox_clip;
    song.device = device(std::string(app::k_master), ids.master_limiter);
  } else {
    song.vocal_track = ids.vox_track;
    song.vocal_clip = ids.vox_clip;
    song.device = device(ids.vox_track, ids.vox_eq);
  }
  return song;
}

}  // namespace

int run_window(const Options& options, app::CaptureFactory capture_factory) {
  // A link opened from the desktop goes to the program already running, when there is one.
  if (options.url && url::forward(*options.url)) {
    std::fprintf(stderr, "tembrix: passed %s to the running Tembrix\n", options.url->c_str());
    return 0;
  }
  std::shared_ptr<engine::Engine> engine = start_engine();
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  const bool capture = options.screenshot || options.bench;
  // A screenshot run ends by itself and must never answer on the user's port, where the
  // user's own instance may be serving; a benchmark run serves it like a normal run.
  std::unique_ptr<control::Server> port;
  if (!options.screenshot) port = start_control_port(engine);

  std::unique_ptr<app::CaptureRun> capture_run = capture_factory ? capture_factory(options) : nullptr;
  app::DemoSong song;
  if (options.demo && !options.empty) {
    if (auto built = build_and_save_demo(engine, options); built) {
      song = demo_song(*built, options);
      std::fprintf(stderr, "tembrix: demo project: %s\n", built->summary.c_str());
      if (capture_run) capture_run->song_built(*engine, song);
    } else {
      // The run goes on (the plugin demo hook and the takes demo still run) and says so: in the
      // status line, and a scripted run ends as failed.
      std::fprintf(stderr, "tembrix: demo project failed: %s\n", built.error().c_str());
      song.failed = "The demo song could not be built: " + built.error();
      if (capture_run) capture_run->song_built(*engine, song);
    }
    if (capture) {
      engine->shared().silent.store(true);
      (void)engine->command("master_set", {{"volume_db", -2.5}});
    }
  } else if (options.project && (!options.demo || options.empty)) {
    // With the demo skipped (--empty) a capture run measures the project named instead. A
    // project that cannot be opened says so in the status line too; the window starts on the
    // empty project.
    if (auto opened = open_project(*host, *options.project); !opened) song.not_opened = opened.error();
  }

  for (const std::string& entry : options.cmds) (void)run_cmd_entry(*engine, entry);

  std::optional<nlohmann::json> recovery;
  if (capture) {
    try {
      std::thread(capture_watchdog, watchdog_seconds(options)).detach();
    } catch (const std::system_error&) {
      std::fprintf(stderr, "tembrix: failed to spawn thread\n");
      return 1;
    }
  } else {
    // A run that stays keeps a session (crash recovery) and autosaves; a run that ended without
    // closing left an autosave, which the window offers back first.
    recovery = library::session_begin(*host);
    library::start_autosave(host);
  }

  shell::WindowSettings window;
  window.title = capture ? "Tembrix (test capture)" : "Tembrix";
  window.icon = shell::window_icon();
  // A size the window system cannot take (not a number, not above 0, or past its 32767 pixels)
  // keeps the default window rather than reaching the window's integer sizes unchecked.
  if (options.size && window_size_ok(options.size->first) && window_size_ok(options.size->second)) {
    window.width = options.size->first;
    window.height = options.size->second;
  }
  if (!capture) window.state_file = (platform::settings_dir() / "window.ini").string();
  // A screenshot run's window is seen only in its picture.
  window.draw_pictures_only = options.screenshot.has_value();
  window.say_idle_waits = std::getenv("TEMBRIX_IDLE_LINES") != nullptr;

  auto ran = shell::run(window, [&](const std::shared_ptr<shell::Context>& ui) {
    // The window sleeps in its event wait while idle: a plugin job queued for the main thread
    // must wake it, or the thread that queued it waits until the mouse moves.
    plugins::set_main_waker([weak = std::weak_ptr<shell::Context>(ui)] {
      if (auto context = weak.lock()) context->request_repaint();
    });
    panels::theme::apply();
    std::unique_ptr<app::App> made = app::App::create(engine, ui, options, song, std::move(capture_run));
    // The window's Salvage panels fetch the crate from the sound library's service.
    if (made) {
      made->shared_views.inspector.crate->set_download(&dsp::salvage::download);
      // The fetch's thread shows its progress and outcome by asking the window for a frame.
      made->shared_views.inspector.crate->set_repaint([weak = std::weak_ptr<shell::Context>(ui)] {
        if (auto context = weak.lock()) context->request_repaint();
      });
    }
    // A run that stays opens on Restore Autosave, the last project or the home; a demo run on
    // the song.
    if (made && !capture && !options.demo)
      projects_ui::start_screen(*made, std::move(recovery), options.project.has_value());
    return made;
  });
  plugins::set_main_waker(nullptr);
  port.reset();
  if (!ran) {
    std::fprintf(stderr, "tembrix: %s\n", ran.error().c_str());
    return 1;
  }
  if (!capture) library::session_end(*host);
  // A scripted run would have pictured or measured a project that is not the demo.
  if (capture && song.failed && *ran == 0) return 1;
  return *ran;
}

}  // namespace app::main
