/*
 * Builds a fresh engine for each test and gives the tests short ways to drive and inspect it.
 * SetUp first stores the audio under fixed asset ids, then adds tracks and clips that refer to
 * those ids in a single edit. A test then sends commands through ok or err and looks at the
 * outcome from three sides: the project's clip, the stored frames of an asset, and the audio a
 * track plays. Clips and tracks get fixed ids so that tests can name them.
 */
#pragma once
// An engine with a few clips to stretch: a 440 Hz tone at 1 s, eight snare hits 0.25 s apart
// (the first at 0.1 s), a 900-sample clip and a MIDI clip; commands in through
// Engine::command, with the results and errors checked on the way.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"
#include "tests/support/temp_dir.h"

namespace stretch_test {

using nlohmann::json;
using test_support::k_rate;

class StretchCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument makes setenv overwrite, since an earlier test in the same process leaves
    // its own directory in the variable.
    setenv("TEMBRIX_LIBRARY_DIR", (dir_ / "library").c_str(), 1);
    tone_ = test_signals::sine(440, k_rate, 2.0, 0.5);
    std::vector<float> drums(static_cast<std::size_t>(2 * k_rate), 0.0f);
    for (int i = 0; i < 8; ++i)
      test_signals::add_hit(drums, test_signals::Drum::snare, 0.1 + 0.25 * i, k_rate);
    // Both channels carry the same samples, so the left channel that `played` returns is enough to
    // judge a clip.
    auto stereo = [](const std::vector<float>& x) {
      auto a = std::make_shared<graph::AudioSource>();
      a->channels = {x, x};
      a->sample_rate = k_rate;
      return a;
    };
    engine_->put_audio("ast_tone", stereo(tone_));
    engine_->put_audio("ast_drums", stereo(drums));
    engine_->put_audio("ast_tiny", stereo(std::vector<float>(900, 0.1f)));
    auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
      auto add = [&](const char* track, const char* clip, const char* asset, double start, double len) {
        model::Track t = model::Track::new_(model::TrackKind::audio, track, s.project.tracks.size());
        t.id = track;
        model::Clip c = model::Clip::audio(clip, asset, start, len);
        c.id = clip;
        t.clips.push_back(std::move(c));
        s.project.tracks.push_back(std::move(t));
      };
      add("trk_tone", "clip_tone", "ast_tone", 1.0, 2.0);
      add("trk_drums", "clip_drums", "ast_drums", 0.0, 2.0);
      add("trk_tiny", "clip_tiny", "ast_tiny", 0.0, 900 / k_rate);
      model::Track inst = model::Track::new_(model::TrackKind::instrument, "Keys", s.project.tracks.size());
      model::Clip midi = model::Clip::midi("notes", {}, 0.0, 2.0);
      midi.id = "clip_midi";
      inst.clips.push_back(std::move(midi));
      s.project.tracks.push_back(std::move(inst));
      return json::object();
    });
    ASSERT_TRUE(r.ok());
  }

  json ok(std::string_view name, json args) { return test_support::ok(*engine_, name, args); }
  std::string err(std::string_view name, json args) { return test_support::err(*engine_, name, args); }
  // Returns a copy, so a clip fetched before a command doesn't show that command's changes; fetch
  // it again. An unknown id records a failure and gives a default clip, and the test runs on.
  model::Clip clip(const std::string& id) {
    for (const auto& t : engine_->project().tracks) {
      for (const auto& c : t.clips) {
        if (c.id == id) return c;
      }
    }
    ADD_FAILURE() << "no clip " << id;
    return {};
  }
  // The left channel of a track as the engine plays it, from `from` to `to` seconds.
  std::vector<float> played(const char* track, double from, double to) {
    auto b = engine_->bounce(std::string_view(track), from, to);
    EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error());
    return b.ok() ? b->left : std::vector<float>();
  }
  // An id with no stored audio gives 0 instead of a failure, which lets a test check that an asset
  // is gone. The state stays locked until the count is read.
  std::size_t frames_of(const std::string& asset) {
    auto st = engine_->lock_state();
    auto it = st->audio.find(asset);
    return it == st->audio.end() ? 0 : it->second->frames();
  }

  // Declared before engine_, so it is destroyed after the fixture has let go of the engine.
  test_support::TempDir dir_{"tembrix-stretch"};
  std::shared_ptr<engine::Engine> engine_ = test_support::commands_engine(k_rate);
  std::vector<float> tone_;
};

}  // namespace stretch_test
