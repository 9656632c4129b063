#pragma once
// A project with audio clips made from test signals, for the commands that process one audio
// clip: tracks "Vox" (audio, trk_vox) and "Keys" (instrument, trk_keys, MIDI clip clip_midi),
// the project saved in a scratch folder so rendered audio lands there, and readers of what a
// clip now plays.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/graph/audio_source.h"
#include "engine/model/project.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/rate.h"
#include "tests/support/temp_dir.h"

namespace clip_audio_test {

using Channels = std::vector<std::vector<float>>;
using edits_test::Json;

struct ClipAudio : edits_test::Edits {
  test_support::TempDir dir{"tembrix-clip-audio"};

  void SetUp() override {
    auto state = engine->lock_state();
    model::Project& p = state->project;
    p.path = dir.path().string();
    model::Track vox = model::Track::new_(model::TrackKind::audio, "Vox", 0);
    vox.id = "trk_vox";
    model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
    keys.id = "trk_keys";
    model::Clip midi = model::Clip::midi("Chords", {}, 0.0, 2.0);
    midi.id = "clip_midi";
    keys.clips.push_back(std::move(midi));
    p.tracks.push_back(std::move(vox));
    p.tracks.push_back(std::move(keys));
  }

  // Stores `channels` as the loaded asset `asset` and appends an audio clip `id` named "Take"
  // on Vox playing it from `offset` for `length` seconds (the rest of the asset when negative).
  void place(const std::string& id, const std::string& asset, Channels channels, double start = 0,
             double offset = 0, double length = -1) {
    const auto frames = channels.front().size();
    const double seconds = double(frames) / test_support::k_rate;
    auto audio = std::make_shared<graph::AudioSource>();
    audio->sample_rate = test_support::k_rate;
    audio->channels = std::move(channels);
    engine->put_audio(asset, audio);
    auto state = engine->lock_state();
    model::Project& p = state->project;
    p.assets[asset] = model::Asset{asset,
                                   asset,
                                   "/nowhere/" + asset + ".wav",
                                   static_cast<std::uint32_t>(audio->channels.size()),
                                   test_support::k_rate,
                                   frames,
                                   seconds};
    model::Clip c = model::Clip::audio("Take", asset, start, length < 0 ? seconds - offset : length);
    c.id = id;
    c.offset = offset;
    p.tracks[0].clips.push_back(std::move(c));
  }

  model::Clip clip(const std::string& id) {
    auto state = engine->lock_state();
    return *engine::clip_by_id(state->project, id).value();
  }
  // The samples of an asset as the engine holds them.
  Channels asset_audio(const std::string& asset) {
    auto state = engine->lock_state();
    auto it = state->audio.find(asset);
    return it == state->audio.end() || !it->second ? Channels{} : it->second->channels;
  }
  // What the clip plays now, without its gain.
  Channels heard(const std::string& id) {
    auto state = engine->lock_state();
    auto audio = engine::clip_audio(*state, id);
    return audio ? audio->channels : Channels{};
  }
};

// Sets a clip field directly, as a fixture step (no undo step).
template <class Fn>
void with_clip(engine::Engine& engine, const std::string& id, Fn fn) {
  auto state = engine.lock_state();
  fn(*engine::clip_by_id_mut(state->project, id).value());
}

}  // namespace clip_audio_test
