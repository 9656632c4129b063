#pragma once
// What the MIDI control thread "tembrix-midi-ctl" does with a batch of controller movements:
// every mapping that answers a hit gets its scaled value as an ordinary command, and while
// MIDI learn is armed the hit goes on to learning.

#include <vector>

#include "engine/engine/midi_ctl.h"

namespace engine {
class Engine;
}

namespace midi_in {

// Control thread. Applies every mapping that answers each hit of the batch, in order, then
// hands the hit to MIDI learn while learning. Takes the engine lock only to copy the map.
void apply_batch(engine::Engine& engine, const std::vector<engine::Hit>& batch);

}  // namespace midi_in
