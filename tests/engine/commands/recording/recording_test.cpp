// Recording passes through the null driver: starting, the input captured by the output
// callback and moved by the recorder thread, and finishing into latency-compensated clips
// and takes, with the errors and warnings a musician meets.

#include "engine/commands/recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/recorder.h"
#include "engine/io/io_thread.h"
#include "engine/io/start.h"
#include "engine/io_driver/null_host.h"
#include "engine/midi_in/input.h"
#include "engine/model/project.h"
#include "tests/engine/io/fixture.h"
#include "tests/support/rate.h"
#include "tests/support/temp_dir.h"

namespace commands {
namespace {

using io_driver::NullClock;
using io_driver::NullHardware;
using nlohmann::json;

using test_support::k_rate;

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    NullHardware::instance().reset();
    NullHardware::instance().set_clock(NullClock::manual);
    engine = iotest::make_engine(k_rate);
    edit([&](model::Project& p) { p.path = dir.path().string(); });
  }
  void TearDown() override {
    engine->io().stop();
    for (int i = 0; i < 1000; ++i) {
      if (!engine->io().send(io::Request{io::Devices{}})) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.reset();
    NullHardware::instance().reset();
  }
  template <class F>
  void edit(F&& fn) {
    engine::StateGuard state = engine->lock_state();
    fn(state->project);
    engine::sync_graph(*state, engine->shared());
  }
  void open_audio(std::uint32_t buffer = 512) {
    io::AudioConfig c;
    c.driver = "null";
    c.buffer_size = buffer;
    ASSERT_TRUE(io::configure_audio(*engine, c));
  }
  // An armed audio track recording input channels `input`.
  void add_armed(std::string name, std::vector<std::uint64_t> input) {
    edit([&](model::Project& p) {
      model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
      t.armed = true;
      t.input = std::move(input);
      p.tracks.push_back(std::move(t));
    });
  }
  // Runs the manual clock one buffer at a time, feeding what was played straight back into
  // the input: a cable from the outputs to the inputs.
  void run_loopback(std::size_t cycles) {
    for (std::size_t i = 0; i < cycles; ++i) {
      NullHardware::instance().run(1);
      NullHardware::instance().feed("Null device", NullHardware::instance().take_played("Null device"));
    }
  }
  CmdResult cmd(std::string_view name, json args = json::object()) {
    return engine->command(name, std::move(args));
  }

  test_support::TempDir dir{"tembrix-rec"};
  std::shared_ptr<engine::Engine> engine;
};

TEST_F(Recording, StartRefusesWithoutArmedTrackOrInput) {
  auto r = cmd("transport_record");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no track is armed — arm a track first (track_set armed=true)");
  edit([](model::Project& p) {
    p.tracks.push_back(model::Track::new_(model::TrackKind::bus, "Drums", p.tracks.size()));
    p.tracks.back().armed = true;
  });
  r = cmd("transport_record");  // an armed bus records nothing
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no track is armed — arm a track first (track_set armed=true)");
  add_armed("Vox", {0});
  r = cmd("transport_record");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "no audio input is open — pick an input with audio_configure (your user may also need access "
            "to the sound card)");
  EXPECT_FALSE(engine->shared().recording.load());
  // Stopping while nothing records answers as a plain stop.
  EXPECT_EQ(*cmd("transport_stop"), (json{{"playing", false}}));
}

TEST_F(Recording, ReportAndLoopChoice) {
  open_audio();
  add_armed("Vox", {0});
  edit([](model::Project& p) {
    p.loop_enabled = true;
    p.loop_start = 0;
    p.loop_end = 2;
  });
  auto r = cmd("transport_record", {{"defer", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (json{{"recording", true}, {"tracks", {"Vox"}}, {"loop_takes", true}}));
  EXPECT_FALSE(engine->shared().recording.load());  // deferred: the caller starts the transport
  r = cmd("transport_record", {{"takes", false}, {"midi", "Merge"}});
  EXPECT_EQ((*r)["loop_takes"], false);
  EXPECT_TRUE(engine->shared().recording.load());
  r = cmd("transport_stop");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["clips"], json::array());  // nothing captured beyond the latency
}

// A click played on one track comes back through the cable and is recorded on another: the
// recorded clip holds it at the same timeline sample as the played one.
TEST_F(Recording, RecordedClickLinesUpWithThePlayedClickToTheSample) {
  open_audio();
  const std::size_t click_at = 24000 + 37;  // timeline sample of the played click
  auto audio = std::make_shared<graph::AudioSource>();
  audio->channels.assign(1, std::vector<float>(96000, 0.0f));
  audio->channels[0][click_at] = 0.5f;
  engine->put_audio("ast_click", audio);
  edit([&](model::Project& p) {
    model::Track t = model::Track::new_(model::TrackKind::audio, "Click", 0);
    t.clips.push_back(model::Clip::audio("click", "ast_click", 0.0, 2.0));
    p.tracks.push_back(std::move(t));
    model::Track v = model::Track::new_(model::TrackKind::audio, "Vox", 1);
    v.armed = true;
    v.input = {0, 1};
    p.tracks.push_back(std::move(v));
  });
  // Record from a position that is not a block boundary.
  ASSERT_TRUE(cmd("transport_seek", {{"time", 0.1}}));
  run_loopback(1);
  ASSERT_TRUE(cmd("transport_record"));
  run_loopback(200);
  auto r = cmd("transport_stop");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ((*r)["clips"].size(), 1u) << r->dump();
  EXPECT_EQ((*r)["plugin_latency_samples"], 0);
  EXPECT_EQ((*r)["latency_compensated_samples"], 1024);

  engine::StateGuard state = engine->lock_state();
  const model::Clip& clip = state->project.tracks[1].clips.at(0);
  EXPECT_EQ(clip.name, "Vox take 1");
  EXPECT_DOUBLE_EQ(clip.start, 0.1);
  const auto& rec = state->audio.at(*clip.asset);
  ASSERT_EQ(rec->channels.size(), 2u);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < rec->frames(); ++i) {
    if (std::abs(rec->channels[0][i]) > std::abs(rec->channels[0][peak])) peak = i;
  }
  EXPECT_EQ(peak + 4800, click_at);
  EXPECT_NEAR(rec->channels[0][peak], 0.5f, 1e-6);
  EXPECT_EQ(state->undo.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(state->project.assets.at(*clip.asset).path));
}

TEST_F(Recording, RecordLiveShowsTheTakeAsItComesIn) {
  json r = *cmd("record_live");
  EXPECT_EQ(r, (json{{"recording", false},
                     {"start", 0.0},
                     {"length", 0.0},
                     {"sample_rate", 0.0},
                     {"pass", {{"index", 0}, {"start", 0.0}, {"from_frame", 0}}},
                     {"bin_frames", 256},
                     {"tracks", json::array()}}));
  open_audio();
  add_armed("Vox", {0});
  add_armed("Gtr", {9});  // no such input: not shown
  ASSERT_TRUE(cmd("transport_seek", {{"time", 1.0}}));
  NullHardware::instance().run(1);  // the device has measured its latency
  ASSERT_TRUE(cmd("transport_record"));
  // 0.999 on the left input for 20 buffers: the first 1024 frames are the round trip.
  std::vector<double> in(512 * 2 * 20, 0.0);
  for (std::size_t i = 0; i < in.size(); i += 2) in[i] = 0.999;
  NullHardware::instance().feed("Null device", in);
  NullHardware::instance().run(21);
  engine::drain_recorder(*engine->recorder(), engine->shared());
  engine->live()->advance(*engine->recorder());
  r = *cmd("record_live", {{"bins", 5}});
  EXPECT_EQ(r["recording"], true);
  EXPECT_EQ(r["start"], 1.0);
  EXPECT_EQ(r["length"], 0.203);
  ASSERT_EQ(r["tracks"].size(), 1u);
  const json& t = r["tracks"][0];
  EXPECT_EQ(t["clipping"], true);
  EXPECT_EQ(t["silent"], false);
  EXPECT_EQ(t["peak_db"], -0.0);
  EXPECT_EQ(t["max"].size(), 5u);
  EXPECT_EQ(t["max"][0], 0.999);
  EXPECT_EQ(t["min"][0], 0.0);
  for (const json& bins : {json(-3), json(2.5), json("20")}) {
    // 21 buffers less the round trip: 9728 frames, 38 columns, fewer than the default 120.
    EXPECT_EQ((*cmd("record_live", {{"bins", bins}}))["tracks"][0]["max"].size(), 38u) << bins;
  }
  EXPECT_TRUE((*cmd("record_live", {{"bins", 0}}))["tracks"][0]["max"].empty());
  // A whole number written with a fraction part is still that many columns.
  EXPECT_EQ((*cmd("record_live", {{"bins", 5.0}}))["tracks"][0]["max"].size(), 5u);
  ASSERT_TRUE(cmd("transport_stop"));
  const json after = *cmd("record_live");
  EXPECT_EQ(after["recording"], false);
  EXPECT_EQ(after["tracks"][0]["peak_db"], t["peak_db"]);
}

// Notes played into an armed instrument track reach the live picture while the take is still
// recording, on the track whose port and channel they come in on: from the output callback
// through the recorder, without a stop.
TEST_F(Recording, PlayedNotesShowInTheLivePictureBeforeTheStop) {
  open_audio();
  edit([&](model::Project& p) {
    for (std::uint8_t ch : {1, 2}) {
      model::Track t =
          model::Track::new_(model::TrackKind::instrument, "Keys " + std::to_string(ch), p.tracks.size());
      t.armed = true;
      t.midi_ch = ch;
      p.tracks.push_back(std::move(t));
    }
  });
  ASSERT_TRUE(cmd("transport_seek", {{"time", 1.0}}));
  NullHardware::instance().run(1);
  ASSERT_TRUE(cmd("transport_record"));
  const auto play = [&](std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity, std::size_t buffers) {
    const std::uint8_t bytes[3] = {status, pitch, velocity};
    ::midi_in::input_callback(engine->shared(), 0, bytes, 3);
    NullHardware::instance().run(buffers);
  };
  play(0x90, 60, 100, 10);  // channel 1: a note of 10 buffers
  play(0x80, 60, 0, 4);
  play(0x91, 64, 90, 2);  // channel 2: a note still held
  play(0x90, 67, 80, 3);  // channel 1 again, held
  // The recorder loop moves what the callback captured every 15 ms; at most 2 s.
  engine::LiveCopy copy;
  for (int i = 0; i < 200; ++i) {
    copy = engine->live()->snapshot();
    if (copy.midi.size() == 2 && copy.midi[0].notes.size() == 2 && copy.midi[1].notes.size() == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(copy.recording);
  ASSERT_EQ(copy.midi.size(), 2u);
  EXPECT_DOUBLE_EQ(copy.start, 1.0);
  const double buffer = 512.0 / engine->shared().sample_rate.load();
  struct Want {
    std::size_t track;
    std::uint8_t pitch, velocity;
    double start, length;
    bool held;
  };
  const Want wants[] = {{0, 60, 100, 0, 10 * buffer, false},
                        {0, 67, 80, 16 * buffer, 0, true},
                        {1, 64, 90, 14 * buffer, 0, true}};
  std::size_t k[2] = {0, 0};
  for (const Want& w : wants) {
    SCOPED_TRACE(testing::Message() << "pitch " << int(w.pitch));
    ASSERT_LT(k[w.track], copy.midi[w.track].notes.size());
    const engine::LiveNote& n = copy.midi[w.track].notes[k[w.track]++];
    EXPECT_EQ(n.pitch, w.pitch);
    EXPECT_EQ(n.velocity, w.velocity);
    EXPECT_NEAR(n.start, w.start, 1e-9);
    EXPECT_NEAR(n.length, w.length, 1e-9);
    EXPECT_EQ(n.held, w.held);
  }
  EXPECT_EQ(k[0], copy.midi[0].notes.size());
  EXPECT_EQ(k[1], copy.midi[1].notes.size());
  ASSERT_TRUE(cmd("transport_stop"));
}

TEST_F(Recording, MissingInputChannelWarnsAndOtherTracksRecord) {
  open_audio();
  add_armed("Vox", {5});
  add_armed("Gtr", {1, 7, 0, 1});
  ASSERT_TRUE(cmd("transport_record"));
  run_loopback(20);
  auto r = engine->command("transport_stop", json::object());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["warnings"], json::array({"Vox: input channel not available on this device"}));
  ASSERT_EQ((*r)["clips"].size(), 1u);
  EXPECT_EQ((*r)["clips"][0]["track"], engine->project().tracks[1].id);
  const model::Project p = engine->project();
  EXPECT_TRUE(p.tracks[0].clips.empty());
  EXPECT_EQ(p.assets.at(*p.tracks[1].clips[0].asset).channels, 2u);
}

TEST_F(Recording, AnUnwritableTakeFileFailsAndKeepsTheProject) {
  open_audio();
  add_armed("Vox", {0});
  // The audio folder's place is taken by a file.
  std::ofstream(dir / "audio") << "x";
  ASSERT_TRUE(cmd("transport_record"));
  run_loopback(20);
  const model::Project before = engine->project();
  auto r = cmd("transport_stop");
  ASSERT_FALSE(r);
  EXPECT_EQ(engine->project(), before);
  EXPECT_FALSE(engine->shared().recording.load());
  // The recording is gone: a second stop is an ordinary stop.
  EXPECT_EQ(*cmd("transport_stop"), (json{{"playing", false}}));
}

TEST_F(Recording, LoopPassesBecomeTakes) {
  open_audio();
  add_armed("Vox", {0});
  edit([](model::Project& p) {
    p.loop_enabled = true;
    p.loop_start = 0;
    p.loop_end = 0.5;
  });
  auto r = cmd("transport_record");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["loop_takes"], true);
  // 0.5 s loops: three passes and a short fourth that is dropped.
  run_loopback(154);
  r = cmd("transport_stop");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ((*r)["clips"].size(), 1u) << r->dump();
  const json& report = (*r)["clips"][0];
  EXPECT_EQ(report["take_count"], 3);
  EXPECT_EQ(report["takes"], json::array({1, 2, 3}));
  const model::Project p = engine->project();
  const model::Clip& clip = p.tracks[0].clips.at(0);
  EXPECT_EQ(clip.name, "Vox takes");
  ASSERT_TRUE(clip.takes);
  EXPECT_EQ(clip.takes->takes[2].name, "Take 3");
  EXPECT_NEAR(clip.length, 0.5, 1e-9);
  ASSERT_EQ(clip.takes->comp.size(), 1u);
  EXPECT_EQ(clip.takes->comp[0].take, 2u);  // the newest full pass plays
}

}  // namespace
}  // namespace commands
