/*
 * Builds an engine with a repeatable mixing load: generated noise goes in as shared assets, buses
 * and tracks are written straight into the project, and one graph sync at the end hands the
 * finished model to the engine. Tracks name their asset and bus by id string alone, so those
 * strings must match the ones made earlier. The project is edited and synced under the engine's
 * state lock, which is held until return.
 */
#include "bench/support/mix_project.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/audio_source.h"

namespace bench {
namespace {

constexpr int k_sources = 8;

graph::AudioPtr noise_source(unsigned seed, double rate, double seconds) {
  auto a = std::make_shared<graph::AudioSource>();
  const std::size_t frames = static_cast<std::size_t>(rate * seconds);
  a->channels.assign(2, std::vector<float>(frames));
  // The sequence runs on from the first channel into the second, so the two sides differ.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& ch : a->channels) {
    for (float& v : ch) {
      x = x * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly; the result lies in [-0.5, 0.5).
      v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
  }
  return a;
}

}  // namespace

std::shared_ptr<engine::Engine> mix_project(int tracks, double rate, double seconds) {
  auto engine = engine::Engine::create(rate);
  for (int s = 0; s < k_sources; ++s)
    engine->put_audio("ast_" + std::to_string(s), noise_source(s, rate, seconds));
  auto state = engine->lock_state();
  auto& project = state->project;
  for (int b = 0; b < 4; ++b) {
    model::Track bus;
    bus.id = "trk_bus" + std::to_string(b);
    bus.name = "Bus " + std::to_string(b);
    bus.kind = model::TrackKind::bus;
    project.tracks.push_back(bus);
  }
  for (int i = 0; i < tracks; ++i) {
    model::Track t;
    t.id = "trk_" + std::to_string(i);
    t.name = "Track " + std::to_string(i);
    t.kind = model::TrackKind::audio;
    // Seven positions from -1 to about 0.71: track 6 gets 6 / 3.5 - 1.
    t.pan = (i % 7) / 3.5 - 1.0;
    t.volume_db = -6.0;
    model::Clip c;
    c.id = "clip_" + std::to_string(i);
    c.kind = model::ClipKind::audio;
    c.asset = "ast_" + std::to_string(i % k_sources);
    c.start = 0.0;
    c.length = seconds;
    c.fade_in = 0.01;
    c.fade_out = 0.01;
    t.clips.push_back(c);
    model::Plugin util;
    util.id = "fx_u" + std::to_string(i);
    util.type = "utility";
    util.name = "Utility";
    util.params["gain_db"] = -3.0;
    t.chain.push_back(util);
    t.sends.push_back(model::TrackSend{"trk_bus" + std::to_string(i % 4), -12.0});
    project.tracks.push_back(t);
  }
  engine::sync_graph(*state, engine->shared());
  return engine;
}

}  // namespace bench
