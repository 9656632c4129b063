#pragma once
// The MIDI control thread "tembrix-midi-ctl": turns controller movements that mappings claim
// into ordinary commands, and hands them to MIDI learn while it is armed. One per process.

#include <atomic>
#include <memory>
#include <vector>

#include "engine/midi_in/route.h"

namespace engine {
class Engine;
}

namespace midi_in {

// Starts the thread with the control queue, unless an earlier engine of the process did
// (then false). The thread ends when `running` turns false (seen within 200 ms) or when the
// engine has gone (seen at the next hit).
bool spawn(std::shared_ptr<std::atomic<bool>> running, std::weak_ptr<engine::Engine> engine);

// Adds a hit to a batch: a hit of a (port, channel, controller) already there replaces that
// entry's value in place; others are appended.
void coalesce(std::vector<Hit>& batch, const Hit& hit);

// Applies every mapping that answers each hit of the batch, in order, then hands the hit to
// MIDI learn while learning. Takes the engine lock only to copy the map.
void apply_batch(engine::Engine& engine, const std::vector<Hit>& batch);

}  // namespace midi_in
