#include "engine/midi_in/control.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_in/mapping.h"

namespace midi_in {

void coalesce(std::vector<Hit>& batch, const Hit& hit) {
  for (Hit& h : batch) {
    if (h.port == hit.port && h.ch == hit.ch && h.cc == hit.cc) {
      h.value = hit.value;
      return;
    }
  }
  batch.push_back(hit);
}

void apply_batch(engine::Engine& engine, const std::vector<Hit>& batch) {
  std::vector<model::MidiMap> maps;
  {
    engine::StateGuard state = engine.lock_state();
    maps = state->project.midi_map;
  }
  const bool debug = std::getenv("TEMBRIX_MIDI_DEBUG") != nullptr;
  for (const Hit& hit : batch) {
    for (const model::MidiMap& m : maps) {
      if (m.port) {
        const std::uint8_t id = port_id(*m.port);
        if (id != k_any_port && id != hit.port) continue;
      }
      if (m.ch != 0 && m.ch != hit.ch) continue;
      if (m.cc != hit.cc) continue;
      auto result = apply_mapping(engine, m, hit.value);
      if (!result && debug)
        std::fprintf(stderr, "tembrix: midi control %s: %s\n", m.param.c_str(), result.error().c_str());
    }
    if (learning()) learn_hit(engine, hit);
  }
}

bool spawn(std::shared_ptr<std::atomic<bool>> running, std::weak_ptr<engine::Engine> engine) {
  if (!open_queue()) return false;
  std::thread([running = std::move(running), engine = std::move(engine)] {
    pthread_setname_np(pthread_self(), "tembrix-midi-ctl");
    std::vector<Hit> batch;
    batch.reserve(64);
    while (running->load(std::memory_order_acquire)) {
      auto first = receive(std::chrono::milliseconds(200));
      if (!first) continue;
      batch.clear();
      batch.push_back(*first);
      // A burst of movements of one knob becomes one command with the latest value.
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      while (auto more = try_receive()) coalesce(batch, *more);
      std::shared_ptr<engine::Engine> live = engine.lock();
      if (!live) return;
      apply_batch(*live, batch);
    }
  }).detach();
  return true;
}

}  // namespace midi_in
