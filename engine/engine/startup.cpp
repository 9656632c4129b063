// Engine start-up: the engine object with its defaults, its threads and its first plan.
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/engine/automation_tick.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_requests.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/kit_users.h"
#include "engine/engine/latency_watch.h"
#include "engine/engine/midi_ctl.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/recorder.h"

namespace engine {

std::shared_ptr<Engine> Engine::create(double sample_rate, bool open_audio, EngineServices services) {
  // The constructor makes the shared audio state, the `alive` flag and the "Untitled" project.
  std::shared_ptr<Engine> engine(new Engine(sample_rate, std::move(services)));
  io::ServerFactory server;
  if (engine->services_.io_server) server = engine->services_.io_server(*engine);
  auto io = io::spawn(engine->shared_, std::move(server));
  if (io) {
    engine->io_ = std::move(io.value());
  } else {
    // Without its io thread the engine still edits and renders offline; every device request
    // then answers that the channel is closed.
    std::fprintf(stderr, "tembrix: %s could not be started\n", io.error().c_str());
  }
  engine->recorder_ = std::make_shared<RecorderSlot>();
  engine->live_ = std::make_shared<Live>();
  if (!spawn_recorder(engine->alive_, engine->shared_, engine->recorder_, engine->live_)) return nullptr;

  spawn(engine, engine->alive_, engine->shared_);
  std::optional<double> device_rate;
  if (open_audio) {
    auto opened = io::configure(engine->io_, io::AudioConfig{});
    if (!opened) {
      std::fprintf(stderr, "tembrix: audio not started: %s\n", opened.error().c_str());
    } else if (opened->is_object() && opened->contains("sample_rate") &&
               (*opened)["sample_rate"].is_number()) {
      device_rate = (*opened)["sample_rate"].get<double>();
    }
  }
  {
    // No plugin host, and so no main pump, exists yet.
    StateGuard state = engine->lock_state();
    // The device may run at another rate than asked: the engine and its project follow it, so
    // the first plan already renders at the device's rate (nothing is decoded or built yet).
    if (device_rate && *device_rate > 0 && std::abs(*device_rate - state->sample_rate) > 0.5) {
      state->sample_rate = *device_rate;
      state->project.sample_rate = *device_rate;
    }
    sync_graph(*state, *engine->shared_);
  }
  pdc::spawn_watch(engine);
  register_kit_user(engine);
  spawn_tick(engine);
  return engine;
}

}  // namespace engine
