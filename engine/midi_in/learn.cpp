#include "engine/midi_in/learn.h"

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/model/records_codec.h"

namespace midi_in {
namespace {

struct LearnState {
  std::atomic<bool> one_shot{false};
  std::mutex mutex;
  std::optional<std::pair<model::MidiMap, LearnClock::time_point>> target;
  std::optional<std::pair<Hit, LearnClock::time_point>> hit;
  std::optional<model::MidiMap> last;
};

LearnState& learn_state() {
  static LearnState s;
  return s;
}

}  // namespace

LearnView learn_view() {
  LearnState& s = learn_state();
  std::lock_guard lock(s.mutex);
  LearnView v;
  v.learning = midi_route::learning();
  v.one_shot = s.one_shot.load();
  if (s.target) v.target = s.target->first;
  if (s.hit) v.hit = s.hit->first;
  v.last = s.last;
  return v;
}

void set_learn(bool on, std::optional<model::MidiMap> target) {
  LearnState& s = learn_state();
  midi_route::set_learning(on);
  s.one_shot.store(target.has_value());
  std::lock_guard lock(s.mutex);
  s.target.reset();
  if (target) s.target.emplace(std::move(*target), LearnClock::now());
  s.hit.reset();
  if (on) s.last.reset();
}

void learn_hit(engine::Engine& engine, const Hit& hit, LearnClock::time_point when) {
  {
    LearnState& s = learn_state();
    std::lock_guard lock(s.mutex);
    s.hit.emplace(hit, when);
  }
  learn_pair(engine);
}

void learn_touch(engine::Engine& engine, const model::MidiMap& target, LearnClock::time_point when) {
  {
    LearnState& s = learn_state();
    std::lock_guard lock(s.mutex);
    s.target.emplace(target, when);
  }
  learn_pair(engine);
}

void learn_pair(engine::Engine& engine) {
  LearnState& s = learn_state();
  model::MidiMap map;
  {
    std::lock_guard lock(s.mutex);
    if (!s.target || !s.hit) return;
    const auto touched = s.target->second;
    const auto moved = s.hit->second;
    if ((touched > moved ? touched - moved : moved - touched) > k_pair_window) {
      if (touched < moved) {
        s.target.reset();
      } else {
        s.hit.reset();
      }
      return;
    }
    map = std::move(s.target->first);
    const Hit hit = s.hit->first;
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
  if (s.one_shot.exchange(false)) midi_route::set_learning(false);
}

}  // namespace midi_in
