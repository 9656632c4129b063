#include "engine/setup/engine_setup.h"

#include <mutex>

#include "engine/catalog/catalog.h"
#include "engine/commands/breaker/breaker_cmds.h"
#include "engine/commands/dispatcher.h"
#include "engine/commands/overview_cmd.h"
#include "engine/commands/phase_cmd.h"
#include "engine/commands/sampled/sampled_cmds.h"
#include "engine/commands/tide/tide_cmds.h"
#include "engine/commands/track_clone.h"
#include "engine/commands/videz/videz_cmds.h"
#include "engine/dsp/breaker/library/packs.h"
#include "engine/engine/engine.h"
#include "engine/export/export_cmds.h"
#include "engine/io/start.h"
#include "engine/io/test_tone.h"
#include "engine/library_engine/engine_host.h"
#include "engine/sounds/dispatch.h"

namespace setup {
namespace {

// Module dispatchers are process-wide; they join the chain once.
void install_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    commands::install_module(commands::Module::library, &library::engine_dispatch);
    sounds::install();
    commands::install_route(commands::Route::export_, &export_::export_command);
    commands::tide::install();
    commands::breaker::install();
    commands::videz::install();
    commands::sampled::install();
    commands::install_specs("export", &export_::specs);
    commands::install_specs("track_clone", &track_clone::specs);
    commands::install_specs("overview_cmd", &overview_cmd::specs);
    commands::install_specs("phase_cmd", &phase_cmd::specs);
    commands::install_specs("io_fail", &io_fail::specs);
    io::install();
  });
}

}  // namespace

void start_sound_library() { sounds::start_library(); }

std::shared_ptr<engine::Engine> new_engine(double sample_rate) {
  install_modules();
  std::shared_ptr<engine::Engine> engine = commands::new_engine(sample_rate);
  library::attach(engine);
  // A kit that arrives (an automatic download included) reaches the Breakers waiting for it
  // when the plan hands them their state again. The listener goes with its engine.
  dsp::breaker::library::add_install_listener(
      [weak = std::weak_ptr<engine::Engine>(engine)](const std::string&) {
        const std::shared_ptr<engine::Engine> e = weak.lock();
        if (!e) return false;
        auto state = e->lock_state();
        engine::publish_plan(*state, e->shared());
        return true;
      });
  return engine;
}

}  // namespace setup
