/*
 * Matches hits against mappings from one snapshot of the project, so a command sent for an early
 * hit does not change which mappings the later hits of the same batch meet.
 */
#include "engine/midi_in/control.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_in/mapping.h"

namespace midi_in {

void apply_batch(engine::Engine& engine, const std::vector<engine::Hit>& batch) {
  std::vector<model::MidiMap> maps;
  {
    // The guard ends with this block, so the commands below run without a read lock held here.
    const engine::ReadGuard state = engine.read_state();
    maps = state->project.midi_map;
  }
  const bool debug = std::getenv("TEMBRIX_MIDI_DEBUG") != nullptr;
  for (const engine::Hit& hit : batch) {
    for (const model::MidiMap& m : maps) {
      if (m.port) {
        const std::uint8_t id = midi_route::port_id(*m.port);
        // An id of k_any_port matches hits from all ports, as a mapping without a port does.
        if (id != midi_route::k_any_port && id != hit.port) continue;
      }
      if (m.ch != 0 && m.ch != hit.channel) continue;
      if (m.cc != hit.cc) continue;
      auto result = apply_mapping(engine, m, hit.value);
      if (!result && debug)
        std::fprintf(stderr, "tembrix: midi control %s: %s\n", m.param.c_str(), result.error().c_str());
    }
    if (engine.shared().midi_control.learning()) learn_hit(engine, hit);
  }
}

}  // namespace midi_in
