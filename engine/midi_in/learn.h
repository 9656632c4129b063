#pragma once
// MIDI learn: a touched control and a moved controller, in either order and at most 20 s
// apart, pair into a mapping of the project. Each engine learns on its own (its learn state
// lives with its controller routing, io::Shared::midi_control); the state's mutex is never
// held while the engine lock is taken or a command runs.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "engine/engine/midi_ctl.h"
#include "engine/midi_route/route.h"
#include "engine/model/midi_map.h"

namespace engine {
class Engine;
}

namespace midi_in {

using LearnClock = engine::LearnState::Clock;

// Two halves further apart than this do not pair; the older one is dropped.
inline constexpr std::chrono::seconds k_pair_window{20};

struct LearnView {
  bool learning = false;
  bool one_shot = false;
  std::optional<model::MidiMap> target;
  std::optional<engine::Hit> hit;
  std::optional<model::MidiMap> last;
};

// Any thread. A copy of the engine's learn state for "midi_learn_state".
LearnView learn_view(engine::Engine& engine);

// Any thread, no lock held. Switches the engine's learning; `target` (a control named up
// front) makes it a one-shot learn that ends with its first pairing.
void set_learn(engine::Engine& engine, bool on, std::optional<model::MidiMap> target);

// Control thread: a controller moved while learning, at `when`.
void learn_hit(engine::Engine& engine, const engine::Hit& hit,
               LearnClock::time_point when = LearnClock::now());
// Command thread: a control was touched while learning, at `when`.
void learn_touch(engine::Engine& engine, const model::MidiMap& target,
                 LearnClock::time_point when = LearnClock::now());
// Pairs the pending target and hit when both are there and close enough in time.
void learn_pair(engine::Engine& engine);

}  // namespace midi_in
