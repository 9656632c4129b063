#include "headless/startup/startup.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "community/host.h"
#include "engine/analytics/crash_hook.h"
#include "engine/control/server.h"
#include "engine/control/token.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/platform/folders.h"
#include "engine/platform/launch.h"
#include "engine/setup/engine_setup.h"
#include "engine/usage/command_use.h"
#include "engine/util/json_depth.h"
#include "headless/demo/demo_song.h"
#include "headless/demo/hooks.h"
#include "plugins/host.h"
#include "studio/outside.h"
#include "studio/shared.h"

namespace fs = std::filesystem;

namespace app::main {

CmdEntry split_cmd(std::string_view entry) {
  const std::size_t space = entry.find(' ');
  if (space == std::string_view::npos) return {std::string(entry), "{}"};
  return {std::string(entry.substr(0, space)), std::string(entry.substr(space + 1))};
}

util::Result<nlohmann::json> parse_cmd_json(const std::string& text) {
  if (util::json_too_deep(text) != std::string_view::npos) return util::fail(util::json_depth_error());
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond a double
    std::string what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (const std::size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    }
    unsigned long line = 0, column = 0;
    if (std::sscanf(what.c_str(), "parse error at line %lu, column %lu", &line, &column) == 2) {
      if (const std::size_t colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
      return util::fail(what + " at line " + std::to_string(line) + " column " + std::to_string(column));
    }
    return util::fail(what);
  }
}

util::Result<nlohmann::json> run_cmd_entry(engine::Engine& engine, std::string_view entry) {
  const CmdEntry cmd = split_cmd(entry);
  util::Result<nlohmann::json> result = parse_cmd_json(cmd.json);
  if (result) result = engine.command(cmd.name, std::move(*result));
  if (!result) std::fprintf(stderr, "tembrix: --cmd %s: %s\n", cmd.name.c_str(), result.error().c_str());
  return result;
}

// The library's load: the folder's project.json becomes the open project, saved as it is.
util::Status open_project(library::Host& host, const std::string& folder) {
  auto project = library::read_project_file(folder);
  if (!project) {
    std::fprintf(stderr, "tembrix: %s\n", project.error().c_str());
    return util::fail(project.error());
  }
  library::remove_stale_project_temporaries(folder);
  std::error_code ec;
  fs::path where = fs::absolute(folder, ec);
  if (ec) where = folder;
  // The folder may have moved since it was saved; where it lies now is its path.
  project->path = where.lexically_normal().string();
  const std::string name = project->name;
  const std::string path = *project->path;
  library::install_project(host, std::move(*project));
  (void)library::remember_recent(host, path, name);
  return {};
}

namespace {

std::string demo_summary(const model::Project& p) {
  std::size_t clips = 0, notes = 0;
  for (const auto& t : p.tracks) {
    clips += t.clips.size();
    for (const auto& c : t.clips) notes += c.notes.size();
  }
  return "tracks " + std::to_string(p.tracks.size()) + ", clips " + std::to_string(clips) + ", notes " +
         std::to_string(notes);
}

util::Result<std::string> save_demo(library::Host& host, engine::Engine& engine, const fs::path& folder) {
  auto saved = library::save_project(host, folder, /*copy_audio=*/true, /*copy_only=*/false, std::nullopt);
  if (!saved) return util::fail(saved.error());
  // The demo's audio lies in the temporary folder; the saved song keeps copies of its own.
  if (auto collected = engine.command("project_collect", nlohmann::json::object()); !collected)
    return util::fail(collected.error());
  const fs::path file = folder / "project.json";
  auto back = library::read_project_file(folder);
  if (!back) return util::fail(back.error());
  if (!(*back == engine.project()))
    return util::fail(file.string() + " does not read back as the project that was saved");
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  return demo_summary(*back) + ", " + std::to_string(ec ? 0 : bytes) + " bytes written to " + file.string();
}

util::Result<DemoBuilt> build_and_save(const std::shared_ptr<engine::Engine>& engine, const Options& o) {
  auto built = demo::build_demo_song(*engine);
  if (!built) return util::fail(built.error());
  if (!o.project) return DemoBuilt{demo_summary(engine->project()) + " (not saved)", std::move(*built), {}};
  // A scripted run ends by itself and saves nothing the user has: a project it was given is
  // written only by a command it runs.
  if ((o.screenshot || o.bench) && library::is_project_folder(*o.project))
    return DemoBuilt{demo_summary(engine->project()) + " (not saved: " + *o.project +
                         " holds a project that a scripted run leaves as it is)",
                     std::move(*built),
                     {}};
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  if (!host) return util::fail("the engine has no project library");
  auto saved = save_demo(*host, *engine, *o.project);
  if (!saved) return util::fail(saved.error());
  return DemoBuilt{std::move(*saved), std::move(*built), fs::path(*o.project)};
}

}  // namespace

util::Result<DemoBuilt> build_and_save_demo(const std::shared_ptr<engine::Engine>& engine, const Options& o) {
  util::Result<DemoBuilt> out = build_and_save(engine, o);
  demo::demo_ext_plugin(*engine);
  return out;
}

namespace {

// A whole number from the environment variable `name`, or none when it is unset or not one.
std::optional<std::uint64_t> count_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return parse_count(value);
}

}  // namespace

std::uint64_t watchdog_seconds(const Options& options) {
  if (options.bench) return 150;
  if (options.ask) return count_from_env("TEMBRIX_ASK_SECS").value_or(300);
  // A batch of screenshot runs gives each run its own bound (the runs that render a lot take
  // far longer than 75 s on a busy machine).
  const std::optional<std::uint64_t> shot = count_from_env("TEMBRIX_SHOT_SECS");
  return shot && *shot > 0 ? *shot : 75;
}

void install_crash_hook(const Options& options) {
  if (options.screenshot || options.bench) return;
  analytics::set_last_crash_path(platform::settings_dir() / "last-crash.json");
  analytics::install_panic_hook();
}

namespace {

// The program's port: the first command an outside agent sends counts as its connection.
class AgentPort final : public control::EngineBackend {
 public:
  explicit AgentPort(std::shared_ptr<engine::Engine> engine)
      : EngineBackend(engine), engine_(std::move(engine)) {}
  util::Result<std::string> command_text(std::string_view name, nlohmann::json args) override {
    std::call_once(connected_, [] {
      studio::count_studio_feature(analytics::FeatureKind::AgentConnected, analytics::Via::Agent);
    });
    const commands::Command* record = find(name);
    usage::count_agent_command_use(record != nullptr ? record->feature : nullptr, name, args);
    // A studio_ name that is none of the studio's tools is still the studio's to answer: the
    // window checks its slug, account and busy state, then says there is no such command.
    if (record == nullptr && studio_name(name)) {
      commands::CmdResult reply = studio::outside_studio_request(name, args);
      if (!reply) return util::fail(reply.error());
      return engine::answer_text(*reply);
    }
    return EngineBackend::command_text(name, std::move(args));
  }
  // It waits for the window like the studio's own tools, off the control thread.
  bool waits(std::string_view name) override {
    return EngineBackend::waits(name) || (studio_name(name) && find(name) == nullptr);
  }

 private:
  static bool studio_name(std::string_view name) { return name.size() > 6 && name.starts_with("studio_"); }
  const commands::Command* find(std::string_view name) const {
    const auto& table = engine_->services().commands;
    return table ? table->find(name) : nullptr;
  }

  std::shared_ptr<engine::Engine> engine_;
  std::once_flag connected_;
};

}  // namespace

std::shared_ptr<engine::Engine> start_engine() {
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  setup::start_sound_library();
  setup::open_preset_store(*engine);
  plugins::install_for_app(*engine);
#if TEMBRIX_COMMUNITY
  community::install_for_app(*engine);
#endif
  library::use_default_settings(*library::host_of(*engine));
  return engine;
}

std::unique_ptr<control::Server> start_control_port(const std::shared_ptr<engine::Engine>& engine) {
  auto started = control::serve_with(std::make_shared<AgentPort>(engine), control::k_default_port);
  if (!started) {
    std::fprintf(stderr, "tembrix: %s (outside agents cannot connect)\n", started.error().c_str());
    return nullptr;
  }
  std::fprintf(stderr, "tembrix: control port on 127.0.0.1:%u, token in %s\n", unsigned{(*started)->port()},
               control::token_path().c_str());
  return std::move(*started);
}

namespace {

void needs_window(const char* option) {
  std::fprintf(stderr, "tembrix: %s needs the application window, which this build does not have\n", option);
}

// Every option that only the window (or voice input) can act on gets its line; none is
// dropped without a word.
void report_window_options(const Options& o) {
  if (o.screenshot) needs_window("--screenshot");
  if (o.tab) needs_window("--tab");
  if (o.select) needs_window("--select");
  if (o.size) needs_window("--size");
  if (o.track) needs_window("--track");
  if (o.fx) needs_window("--fx");
  if (o.clip) needs_window("--clip");
  if (o.at) needs_window("--at");
  if (o.track_h) needs_window("--track-h");
  if (o.lower) needs_window("--lower");
  if (o.no_inspector) needs_window("--no-inspector");
  if (o.play) needs_window("--play");
  if (o.play_for) needs_window("--play-for");
  if (o.ask) needs_window("--ask");
  if (o.assistant_profile) needs_window("--assistant-profile");
  if (o.assistant_settings) needs_window("--assistant-settings");
  if (o.no_assistant) needs_window("--no-assistant");
  if (o.rec_demo) needs_window("--rec-demo");
  if (o.export_) needs_window("--export");
  if (o.export_run) needs_window("--export-run");
  if (o.bench) needs_window("--bench");
  if (o.url)
    std::fprintf(stderr, "tembrix: opening %s needs the application window, which this build does not have\n",
                 o.url->c_str());
}

sigset_t stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  return stop;
}

// Blocks until SIGINT or SIGTERM arrives; both are blocked in every thread, so they wait here.
// Meanwhile the main thread runs the plugin host's main-thread work.
void wait_for_stop_signal() {
  const sigset_t stop = stop_signals();
  const timespec step{0, 0};
  while (sigtimedwait(&stop, nullptr, &step) < 0) plugins::pump_main(50);
}

// Jobs that only the window or voice input can do: the run reports them and ends, as a
// scripted run would, instead of waiting for a signal nobody will send.
bool has_window_job(const Options& o) {
  return o.screenshot || o.bench || o.export_ || o.export_run || o.ask || o.rec_demo || o.play_for ||
         o.talk_live || !o.talk_files.empty();
}

}  // namespace

int run(const Options& options) {
  // A run that was given jobs ends when they are done; one without serves outside agents. The
  // demo song is no job: it is the project the run then serves.
  const bool serving = options.cmds.empty() && !has_window_job(options);
  if (serving) {
    // Blocked before the engine starts its threads, so every thread inherits the mask and the
    // stop signals wait for the sigwait below.
    const sigset_t stop = stop_signals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  }

  int status = has_window_job(options) ? 1 : 0;
  // No desktop to show a folder on: revealing answers what it would have opened.
  platform::set_desktop_launch(false);
  std::shared_ptr<engine::Engine> engine = start_engine();
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  report_window_options(options);

  const bool build_demo = options.demo && !options.empty;
  if (options.project && !build_demo) (void)open_project(*host, *options.project);

  std::unique_ptr<control::Server> port;
  if (serving) {
    // The session file and autosave belong to a run that stays; a run that only does its jobs
    // must not take over a crashed session's recovery offer.
    library::session_begin(*host);
    library::start_autosave(host);
    port = start_control_port(engine);
  }

  if (build_demo) {
    auto built = build_and_save_demo(engine, options);
    if (built) {
      std::printf("%s\n", built->summary.c_str());
    } else {
      std::fprintf(stderr, "tembrix: demo project failed: %s\n", built.error().c_str());
      status = 1;
    }
  }

  for (const std::string& entry : options.cmds) {
    if (const util::Result<nlohmann::json> result = run_cmd_entry(*engine, entry); result) {
      std::printf("%s\n", result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      std::fflush(stdout);
    } else {
      status = 1;
    }
  }

  if (!serving) return status;

  std::fflush(stdout);
  wait_for_stop_signal();
  port.reset();  // the port closes before the session ends, so no command runs after it
  library::session_end(*host);
  std::fprintf(stderr, "tembrix: stopped\n");
  return status;
}

}  // namespace app::main
