// What a finished recording becomes on each armed track: takes over an existing region,
// plain clips where it overlaps too little, MIDI notes cut at loop wraps, overdubs. The
// recordings are handed to the engine as the recorder thread would have filled them.

#include "engine/commands/take_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/lookups.h"
#include "engine/engine/recorder.h"
#include "engine/io/start.h"
#include "engine/model/project.h"
#include "tests/engine/io/fixture.h"
#include "tests/support/rate.h"
#include "tests/support/temp_dir.h"

namespace takes::record {
namespace {

using nlohmann::json;

using test_support::k_rate;  // 120 bpm: a beat is 24000 frames

struct Stop : ::testing::Test {
  void SetUp() override {
    engine = iotest::make_engine(k_rate);
    edit([&](model::Project& p) {
      p.path = dir.path().string();
      model::Track a = model::Track::new_(model::TrackKind::audio, "Vox", 0);
      a.id = "trk_a";
      a.input = {0};
      p.tracks.push_back(std::move(a));
      model::Track m = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
      m.id = "trk_m";
      p.tracks.push_back(std::move(m));
    });
  }
  template <class F>
  void edit(F&& fn) {
    engine::StateGuard state = engine->lock_state();
    fn(state->project);
    engine::sync_graph(*state, engine->shared());
  }
  void arm(const char* id) {
    edit([&](model::Project& p) {
      for (auto& t : p.tracks) t.armed = t.id == id;
    });
  }
  // A recording of `seconds` of mono input at 0.5 that began at timeline `start`.
  engine::Rec audio_rec(double start, double seconds) {
    engine::Rec r;
    r.start = static_cast<std::uint64_t>(start * k_rate);
    r.channels = 1;
    r.input.assign(1, std::vector<float>(static_cast<std::size_t>(seconds * k_rate), 0.5f));
    return r;
  }
  static engine::RecordedMidi ev(std::uint64_t at, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    return engine::RecordedMidi{at, 0, {status, d1, d2}};
  }
  commands::CmdResult try_stop(engine::Rec rec) {
    {
      std::lock_guard lock(engine->recorder()->mutex);
      engine->recorder()->rec = std::move(rec);
    }
    engine->shared().recording.store(true);
    return engine->command("transport_stop", json::object());
  }
  json stop(engine::Rec rec) {
    auto r = try_stop(std::move(rec));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : json();
  }
  // A recording of three input channels, each a different ramp, so that every sample says
  // which channel and frame it came from.
  static engine::Rec ramps_rec(std::size_t frames) {
    engine::Rec r;
    r.channels = 3;
    r.input.assign(3, std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::size_t c = 0; c < 3; ++c) r.input[c][f] = static_cast<float>(c * 100000 + f);
    }
    return r;
  }
  // Armed audio tracks with these names and inputs, replacing the fixture's tracks.
  void tracks(const std::vector<std::pair<std::string, std::vector<std::uint64_t>>>& list) {
    edit([&](model::Project& p) {
      p.tracks.clear();
      for (const auto& [name, input] : list) {
        model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
        t.armed = true;
        t.input = input;
        p.tracks.push_back(std::move(t));
      }
    });
  }
  // The files in the project's audio folder.
  std::vector<std::string> audio_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "audio", ec))
      out.push_back(e.path().filename().string());
    return out;
  }

  test_support::TempDir dir{"tembrix-takerec"};
  std::shared_ptr<engine::Engine> engine;
};

TEST_F(Stop, RecordingOverMostOfAClipMakesTakes) {
  arm("trk_a");
  edit([](model::Project& p) {
    model::Clip c = model::Clip::audio("Old", "ast_old", 2.0, 4.0);
    p.tracks[0].clips.push_back(c);
  });
  const json r = stop(audio_rec(3.0, 3.0));
  ASSERT_EQ(r["clips"].size(), 1u) << r.dump();
  EXPECT_EQ(r["clips"][0]["takes"], json::array({2}));
  EXPECT_EQ(r["clips"][0]["take_count"], 2);
  const model::Project p = engine->project();
  const model::Clip& c = p.tracks[0].clips.at(0);
  ASSERT_TRUE(c.takes);
  EXPECT_EQ(c.takes->takes[0].name, "Take 1");
  EXPECT_EQ(c.takes->takes[0].asset, "ast_old");
  EXPECT_EQ(c.takes->takes[1].name, "Take 2");
  ASSERT_EQ(c.takes->comp.size(), 2u);  // take 2 painted over the recorded span to the end
  EXPECT_DOUBLE_EQ(c.takes->comp[1].start, 1.0);
  EXPECT_EQ(c.takes->comp[1].take, 1u);
  EXPECT_DOUBLE_EQ(c.takes->comp[1].xfade, 0.01);
  EXPECT_EQ(engine->lock_state()->undo.size(), 1u);  // one step for the whole stop
}

TEST_F(Stop, LittleOverlapOrTakesOffMakesAPlainClip) {
  arm("trk_a");
  edit(
      [](model::Project& p) { p.tracks[0].clips.push_back(model::Clip::audio("Old", "ast_old", 2.0, 4.0)); });
  json r = stop(audio_rec(5.0, 3.0));  // covers 1 s of the 4 s clip
  EXPECT_EQ(r["clips"][0].size(), 3u);
  EXPECT_EQ(engine->project().tracks[0].clips.at(1).name, "Vox take 2");
  engine::Rec again = audio_rec(2.0, 4.0);
  again.takes = false;
  r = stop(std::move(again));
  EXPECT_EQ(engine->project().tracks[0].clips.at(2).name, "Vox take 3");
  EXPECT_FALSE(engine->project().tracks[0].clips.at(0).takes);
}

TEST_F(Stop, PlainMidiClipFromNotesAndControllers) {
  arm("trk_m");
  engine::Rec rec;
  rec.start = 48000;                                                   // 1 s
  rec.midi = {ev(48000, 0x90, 60, 100), ev(48000 + 240, 0x90, 60, 0),  // released after 0.01 beats
              ev(72000, 0x90, 62, 90),  ev(72000, 0xB0, 121, 0),       // reset-all is not recorded
              ev(84000, 0xB0, 1, 64),   ev(96000, 0x91, 64, 80),       // another channel is heard too
              ev(108000, 0x90, 62, 90)};  // a second press of a held note restarts it
  const json r = stop(std::move(rec));
  ASSERT_EQ(r["clips"].size(), 1u) << r.dump();
  EXPECT_EQ(r["clips"][0]["notes"], 3);
  EXPECT_EQ(r["clips"][0]["controllers"], 1);
  const model::Project p = engine->project();
  const model::Clip& c = p.tracks[1].clips.at(0);
  EXPECT_EQ(c.name, "Keys take");
  EXPECT_DOUBLE_EQ(c.start, 1.0);
  ASSERT_EQ(c.notes.size(), 3u);
  EXPECT_NEAR(c.notes[0].length, 0.02, 1e-12);
  // Held notes end at the last event heard (beat 2.5), at least 0.1 beats long; the first
  // press of the restarted note leaves nothing.
  EXPECT_EQ(c.notes[1].pitch, 64);
  EXPECT_NEAR(c.notes[1].length, 0.5, 1e-9);
  EXPECT_EQ(c.notes[2].pitch, 62);
  EXPECT_NEAR(c.notes[2].length, 0.1, 1e-9);
  EXPECT_DOUBLE_EQ(c.length, 1.5);  // 3 beats
}

TEST_F(Stop, AHeldNoteEndsAtTheLastEventItsTrackHeard) {
  edit([&](model::Project& p) { p.tracks[1].midi_ch = 1; });
  arm("trk_m");
  engine::Rec rec;
  rec.start = 48000;
  // A note held on channel 1; later notes on channel 2 are another track's.
  rec.midi = {ev(48000, 0x90, 60, 100), ev(60000, 0xB0, 1, 10), ev(96000, 0x91, 64, 80),
              ev(120000, 0x81, 64, 0)};
  const json r = stop(std::move(rec));
  ASSERT_EQ(r["clips"].size(), 1u) << r.dump();
  const model::Clip& c = engine->project().tracks[1].clips.at(0);
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_NEAR(c.notes[0].length, 0.5, 1e-9);  // to the controller at 0.25 s, not to 1.5 s
}

TEST_F(Stop, MidiLoopPassesCutHeldNotesAtTheWrapAndSkipSilentPasses) {
  arm("trk_m");
  edit([](model::Project& p) {
    p.loop_enabled = true;
    p.loop_end = 2.0;
  });
  engine::Rec rec;
  rec.loop_takes = true;
  rec.loop_end = 96000;
  rec.wraps = {96000, 192000};
  rec.midi = {ev(72000, 0x90, 60, 100),  // held across the first wrap
              ev(96000 + 100, 0xB0, 7, 1), ev(192000 + 24000, 0x90, 67, 100),
              ev(192000 + 48000, 0x80, 67, 0)};
  const json r = stop(std::move(rec));
  ASSERT_EQ(r["clips"].size(), 1u) << r.dump();
  EXPECT_EQ(r["clips"][0]["takes"], json::array({1, 2, 3}));
  const model::Project p = engine->project();
  const model::Clip& c = p.tracks[1].clips.at(0);
  ASSERT_TRUE(c.takes);
  EXPECT_EQ(c.takes->takes[0].notes.size(), 1u);
  EXPECT_NEAR(c.takes->takes[0].notes[0].length, 1.0, 1e-9);  // ends at the wrap
  EXPECT_TRUE(c.takes->takes[1].notes.empty());               // controllers only: still a pass
  EXPECT_EQ(c.takes->takes[2].name, "Take 3");
  EXPECT_EQ(c.notes.size(), 1u);  // the newest full pass plays
  EXPECT_EQ(c.notes[0].pitch, 67);
}

TEST_F(Stop, MergeOverdubsIntoThePlainClip) {
  arm("trk_m");
  edit([](model::Project& p) {
    model::Note n;
    n.pitch = 48;
    p.tracks[1].clips.push_back(model::Clip::midi("Bass", {n}, 1.0, 2.0));
  });
  engine::Rec rec;
  rec.merge_midi = true;
  rec.start = 36000;  // 0.75 s: the pass starts before the clip and overlaps most of it
  rec.midi = {ev(36000, 0x90, 60, 100), ev(60000, 0x80, 60, 0), ev(96000, 0x90, 62, 100),
              ev(132000, 0x80, 62, 0)};
  const json r = stop(std::move(rec));
  ASSERT_EQ(r["clips"].size(), 1u) << r.dump();
  EXPECT_EQ(r["clips"][0]["notes"], 2);
  EXPECT_EQ(r["clips"][0]["merged_passes"], 1);
  const model::Project p = engine->project();
  ASSERT_EQ(p.tracks[1].clips.size(), 1u);
  const model::Clip& c = p.tracks[1].clips[0];
  EXPECT_DOUBLE_EQ(c.start, 0.75);
  EXPECT_DOUBLE_EQ(c.length, 2.25);
  ASSERT_EQ(c.notes.size(), 3u);
  EXPECT_EQ(c.notes[0].pitch, 60);
  EXPECT_EQ(c.notes[1].pitch, 48);
  EXPECT_DOUBLE_EQ(c.notes[1].start, 0.5);  // the old note stays where it sounded
  EXPECT_DOUBLE_EQ(c.notes[2].start, 2.5);
}

TEST_F(Stop, NothingRunningOrTooShortChangesNothing) {
  arm("trk_a");
  engine->shared().recording.store(true);
  EXPECT_EQ(*engine->command("transport_stop", json::object()), (json{{"clips", json::array()}}));
  const json r = stop(audio_rec(0, 64.0 / k_rate));
  EXPECT_EQ(r["clips"], json::array());
  EXPECT_EQ(engine->lock_state()->undo.size(), 0u);
}

TEST(ChosenChannels, FirstTwoUsable) {
  EXPECT_EQ(chosen_channels({5, 0, 1}, 2), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(chosen_channels({5, 0, 1}, 6), (std::vector<std::uint64_t>{5, 0}));
  EXPECT_TRUE(chosen_channels({2}, 2).empty());
}

// Several tracks recording the same input channels each get their own copy of them, from
// the latency on, and every file ends under the name the asset store gives it.
TEST_F(Stop, TracksSharingInputChannelsEachKeepTheirOwnAudio) {
  const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> list = {
      {"Both", {0, 1}}, {"Right", {1}}, {"Swapped", {1, 0}}, {"Last", {2, 0, 1}}, {"Left", {0}}};
  tracks(list);
  engine->shared().input_latency_us.store(1000);  // 48 frames at 48 kHz
  constexpr std::size_t k_frames = 4800;
  const json r = stop(ramps_rec(k_frames));
  ASSERT_EQ(r["latency_compensated_samples"], 48);
  ASSERT_EQ(r["clips"].size(), list.size()) << r.dump();
  engine::StateGuard state = engine->lock_state();
  for (std::size_t t = 0; t < list.size(); ++t) {
    SCOPED_TRACE(list[t].first);
    const model::Clip& clip = state->project.tracks[t].clips.at(0);
    const graph::AudioPtr& audio = state->audio.at(*clip.asset);
    const std::vector<std::uint64_t>& input = list[t].second;
    ASSERT_EQ(audio->channels.size(), std::min<std::size_t>(input.size(), 2));
    for (std::size_t k = 0; k < audio->channels.size(); ++k) {
      ASSERT_EQ(audio->channels[k].size(), k_frames - 48);
      EXPECT_EQ(audio->channels[k].front(), static_cast<float>(input[k] * 100000 + 48));
      EXPECT_EQ(audio->channels[k].back(), static_cast<float>(input[k] * 100000 + k_frames - 1));
    }
    const std::filesystem::path path = state->project.assets.at(*clip.asset).path;
    EXPECT_EQ(path, engine::stored_audio_path(dir.path() / "audio", list[t].first + " take 1", *clip.asset));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_EQ(audio_files().size(), list.size());
}

// A track whose file cannot be made fails the whole pass: the tracks before it keep no clip,
// no asset and no file, and there is no undo step.
TEST_F(Stop, AFailedTrackLeavesTheProjectAndOtherTracksAsTheyWere) {
  const std::string too_long(300, 'x');  // longer than a file name may be
  tracks({{"Vox", {0}}, {too_long, {1}}, {"Keys", {2}}});
  const model::Project before = engine->project();
  const std::size_t assets = engine->lock_state()->audio.size();
  auto r = try_stop(ramps_rec(4800));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("cannot write "), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("File name too long"), std::string::npos) << r.error();
  EXPECT_EQ(engine->project(), before);
  engine::StateGuard state = engine->lock_state();
  EXPECT_EQ(state->audio.size(), assets);
  EXPECT_TRUE(state->undo.empty());
  EXPECT_EQ(audio_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace takes::record
