/*
 * Collects the two halves of a mapping, each with its time, in the engine's learn state. learn_hit
 * and learn_touch store their half under the mutex, let go of it and call learn_pair, which acts
 * once both are present.
 */
#include "engine/midi_in/learn.h"

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/model/records_codec.h"

namespace midi_in {
namespace {

engine::LearnState& learn_state(engine::Engine& engine) { return engine.shared().midi_control.learn; }

}  // namespace

LearnView learn_view(engine::Engine& engine) {
  engine::LearnState& s = learn_state(engine);
  std::lock_guard lock(s.mutex);
  LearnView v;
  v.learning = engine.shared().midi_control.learning();
  v.one_shot = s.one_shot.load();
  if (s.target) v.target = s.target->first;
  if (s.hit) v.hit = s.hit->first;
  v.last = s.last;
  return v;
}

// Both pending halves are dropped whether learning goes on or off, so an old touch cannot pair in
// a new session.
void set_learn(engine::Engine& engine, bool on, std::optional<model::MidiMap> target) {
  engine::LearnState& s = learn_state(engine);
  engine.shared().midi_control.set_learning(on);
  s.one_shot.store(target.has_value());
  std::lock_guard lock(s.mutex);
  s.target.reset();
  if (target) s.target.emplace(std::move(*target), LearnClock::now());
  s.hit.reset();
  // Switching off keeps the last result, so it can still be shown afterwards.
  if (on) s.last.reset();
}

void learn_hit(engine::Engine& engine, const engine::Hit& hit, LearnClock::time_point when) {
  {
    engine::LearnState& s = learn_state(engine);
    std::lock_guard lock(s.mutex);
    // Replaces a hit still waiting: the latest movement is the one that pairs.
    s.hit.emplace(hit, when);
  }
  learn_pair(engine);
}

void learn_touch(engine::Engine& engine, const model::MidiMap& target, LearnClock::time_point when) {
  {
    engine::LearnState& s = learn_state(engine);
    std::lock_guard lock(s.mutex);
    s.target.emplace(target, when);
  }
  learn_pair(engine);
}

void learn_pair(engine::Engine& engine) {
  engine::LearnState& s = learn_state(engine);
  model::MidiMap map;
  {
    std::lock_guard lock(s.mutex);
    if (!s.target || !s.hit) return;
    const auto touched = s.target->second;
    const auto moved = s.hit->second;
    // A touch at 0 s and a move at 25 s do not pair: the touch is dropped and the move waits for a
    // new touch. Exactly 20 s still pairs.
    if ((touched > moved ? touched - moved : moved - touched) > k_pair_window) {
      if (touched < moved) {
        s.target.reset();
      } else {
        s.hit.reset();
      }
      return;
    }
    map = std::move(s.target->first);
    const engine::Hit hit = s.hit->first;
    // Taking both halves out under the lock keeps a second thread from adding the same pair again.
    s.target.reset();
    s.hit.reset();
    map.port = midi_route::port_name(hit.port);
    map.ch = hit.channel;
    map.cc = hit.cc;
  }
  auto added = engine.command("midi_map_add", nlohmann::json{{"map", model::codec::to_value(map)}});
  if (added) {
    std::lock_guard lock(s.mutex);
    s.last = map;
  }
  // The exchange lets one caller end a one-shot learn, even if the command failed.
  if (s.one_shot.exchange(false)) engine.shared().midi_control.set_learning(false);
}

}  // namespace midi_in
