#include "engine/engine/kit_users.h"

#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/state.h"
#include "engine/engine/engine.h"

namespace engine {

namespace {

// The engine keeps its registration: it goes with the engine.
struct KitUser {
  std::shared_ptr<void> handle;
};

// Whether a Breaker of `project` asks for the kit `kit`, as the Breaker itself finds its kit: by
// its kit id, else by the last part of its kit folder.
bool breaker_plays(const model::Project& project, const std::string& kit) {
  for (const model::Plugin* device : project.all_plugins()) {
    if (device->kind != model::PluginKind::builtin || device->type != "breaker") continue;
    if (dsp::breaker::kit_id_of(dsp::breaker::state::State::parse(device->state)) == kit) return true;
  }
  return false;
}

}  // namespace

void register_kit_user(const std::shared_ptr<Engine>& engine) {
  engine->own<KitUser>([&engine] {
    auto user = std::make_shared<KitUser>();
    user->handle = dsp::breaker::library::add_install_listener(
        [weak = std::weak_ptr<Engine>(engine)](const std::string& kit) {
          const std::shared_ptr<Engine> e = weak.lock();
          if (!e) return false;
          auto state = e->lock_state();
          if (breaker_plays(state->project, kit)) {
            publish_plan(*state, e->shared());
            e->notify_listener(*state);
          }
          return true;
        });
    return user;
  });
}

}  // namespace engine
