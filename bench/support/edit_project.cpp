/*
 * Builds a repeatable synthetic project for benchmarks of edits, with audio and instrument tracks
 * taking turns, and the noise its audio clips can play. The project holds asset records but no
 * samples: its clips refer to ids such as "ast_noise0", and the caller has to supply audio under
 * those ids. Both functions derive the length as rate x seconds, so they must be given the same
 * values to agree.
 */
#include "bench/support/edit_project.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/ids.h"

namespace bench {

namespace {

// The record is returned by value, so it stays usable after the state lock is released on return.
model::Plugin device(engine::Engine& engine, const char* type) {
  auto state = engine.lock_state();
  return engine::builtin_plugin(*state, type).value().record;
}

}  // namespace

graph::AudioPtr edit_noise(unsigned seed, double rate, double seconds) {
  auto a = std::make_shared<graph::AudioSource>();
  const auto frames = static_cast<std::size_t>(rate * seconds);
  a->channels.assign(2, std::vector<float>(frames));
  // The multiplier spreads neighbouring seeds apart. The state runs on from the first channel into
  // the second, so the two differ.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& ch : a->channels) {
    for (float& v : ch) {
      x = x * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly, which gives values from -0.125 up to just under
      // 0.125.
      v = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 0.25f;
    }
  }
  return a;
}

model::Project edit_project(engine::Engine& engine, int count, double rate, double seconds) {
  model::Project p = model::Project::new_("Edits", rate);
  for (int s = 0; s < k_edit_sources; ++s) {
    model::Asset asset;
    asset.id = "ast_noise" + std::to_string(s);
    asset.name = "noise " + std::to_string(s);
    asset.path = "noise" + std::to_string(s) + ".wav";
    asset.channels = 2;
    asset.sample_rate = rate;
    asset.frames = static_cast<std::uint64_t>(rate * seconds);
    asset.duration = seconds;
    p.assets.emplace(asset.id, asset);
  }
  // Made once as templates and copied per track, so the engine is asked three times whatever the
  // count.
  const model::Plugin eq = device(engine, "eq");
  const model::Plugin comp = device(engine, "compressor");
  const model::Plugin synth = device(engine, "synth");
  for (int i = 0; i < count; ++i) {
    const bool inst = i % 2 == 1;
    model::Track t = model::Track::new_(inst ? model::TrackKind::instrument : model::TrackKind::audio,
                                        "T" + std::to_string(i), p.tracks.size());
    t.volume_db = -12.0;
    for (const model::Plugin* d : {&eq, &comp}) {
      model::Plugin fx = *d;
      // A copy keeps the template's id, so without a fresh one the tracks would share device ids.
      fx.id = model::new_id("fx");
      t.chain.push_back(std::move(fx));
    }
    if (inst) {
      model::Plugin s = synth;
      s.id = model::new_id("fx");
      t.instrument = std::move(s);
      std::vector<model::Note> notes;
      // Sixteen notes half a unit apart, the last ending at 7.9 inside the clip's 8.0. The pitches
      // stay within 48 to 71 and shift with the track number.
      for (int n = 0; n < 16; ++n)
        notes.push_back({static_cast<std::uint8_t>(48 + (n * 5 + i) % 24), 96, n * 0.5, 0.4, {}});
      t.clips.push_back(model::Clip::midi("Part", std::move(notes), 0.0, 8.0));
    } else {
      model::Clip c;
      c.id = model::new_id("clip");
      c.name = "Noise";
      c.kind = model::ClipKind::audio;
      c.asset = "ast_noise" + std::to_string(i % k_edit_sources);
      c.length = seconds;
      t.clips.push_back(std::move(c));
    }
    automation::Lane lane;
    lane.param = "volume";
    // Points at 0, 2, 4 and 6 fall from -12 to -15 dB, starting at the track's own volume.
    for (int k = 0; k < 4; ++k) lane.points.push_back({k * 2.0, -12.0 - k, automation::Curve::linear, 0.0});
    t.automation.lanes.push_back(std::move(lane));
    p.tracks.push_back(std::move(t));
  }
  return p;
}

}  // namespace bench
