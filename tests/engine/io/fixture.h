#pragma once
// Shared helpers of the io tests: an engine with the command library's records and this
// side's (audio_test_tone, the MIDI learn commands) and this side's services, projects built directly under
// the engine lock, and preview buffers of known values that make the output callback's routing visible.

#include <memory>
#include <string>
#include <vector>

#include "engine/commands/core_commands.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/preview.h"
#include "engine/io/start.h"
#include "engine/io/test_tone.h"
#include "engine/midi_in/dispatch.h"
#include "engine/model/project.h"
#include "tests/support/commands_engine.h"

namespace iotest {

// `adjust` may change the records before the table is made (a test's fake handlers).
inline std::shared_ptr<engine::Engine> make_engine(double rate = 48000,
                                                   void (*adjust)(commands::CommandList&) = nullptr) {
  commands::CommandList list = test_support::commands_list();
  commands::append(list, commands::midi_in::command_list());
  commands::append(list, commands::test_tone::command_list());
  if (adjust) adjust(list);
  engine::EngineServices services;
  services.commands = commands::CommandTable::make(std::move(list)).value();
  commands::add_services(services);
  io::add_services(services);
  return engine::Engine::create(rate, false, std::move(services));
}

// Edits the project directly and republishes.
template <class F>
void edit_project(engine::Engine& e, F&& fn) {
  engine::StateGuard state = e.lock_state();
  fn(state->project);
  engine::sync_graph(*state, e.shared());
}

inline model::Track synth_track(std::string id, std::optional<std::string> midi_in) {
  model::Track t;
  t.id = std::move(id);
  t.name = t.id;
  t.kind = model::TrackKind::instrument;
  t.armed = true;
  t.midi_in = std::move(midi_in);
  model::Plugin p;
  p.id = "fx_" + t.id;
  p.type = "synth";
  p.name = "Basic Synth";
  t.instrument = p;
  return t;
}

// A preview voice of constant left and right values, `frames` long.
inline std::shared_ptr<sounds::preview::Buf> constant(float left, float right, std::size_t frames) {
  auto b = std::make_shared<sounds::preview::Buf>();
  b->left.assign(frames, left);
  b->right.assign(frames, right);
  return b;
}

inline float peak(const std::vector<float>& v) {
  float p = 0;
  for (float x : v) p = std::max(p, std::abs(x));
  return p;
}

}  // namespace iotest
