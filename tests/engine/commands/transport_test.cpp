// Transport, device and transport-setting commands; what the mix sounds like after edits,
// undo and redo.

#include <cmath>
#include <limits>

#include "engine/engine/audio_io.h"
#include "engine/engine/io_shared.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Commands and the audio side meet in the shared state, so the tests read it to see what a command
// did, and write to it to stand in for the audio side. Each test gets its own harness and with it
// a fresh engine.
struct Transport : ::testing::Test {
  cmdtest::Harness h;
  io::Shared& shared() { return h.engine->shared(); }
};

TEST_F(Transport, PlayNeedsAnOutputButMovesThePlayhead) {
  // The call fails, but the playhead is moved first: 2.5 s at 48000 Hz is sample 120000. Both the
  // position and the seek request must carry it, while playing stays off.
  EXPECT_EQ(h.err("transport_play", {{"from", 2.5}}), "no audio output is open — use audio_configure");
  EXPECT_EQ(shared().position.load(), 120000u);
  EXPECT_EQ(shared().seek.load(), 120000);
  EXPECT_FALSE(shared().playing.load());

  // Setting the flag is enough to make the command believe that an output is open; no device is
  // needed.
  shared().output_open.store(true);
  // A start before zero is clamped to the beginning, so the position goes from 120000 back to 0.
  EXPECT_EQ(h.ok("transport_play", {{"from", -3}}), json({{"playing", true}}));
  EXPECT_EQ(shared().position.load(), 0u);
  EXPECT_TRUE(shared().playing.load());
  EXPECT_EQ(h.ok("transport_play"), json({{"playing", true}}));  // already playing: nothing moves
  EXPECT_EQ(shared().position.load(), 0u);
}

// Play and stop fade out a sounding preview and cancel a count-in, even when they fail.
TEST_F(Transport, PlayAndStopFadeOutThePreview) {
  for (const char* name : {"transport_play", "transport_stop"}) {
    SCOPED_TRACE(name);
    auto buf = std::make_shared<sounds::preview::Buf>();
    buf->left.assign(100, 0.0f);
    buf->right.assign(100, 0.0f);
    // The preview is started anew for each command, since the one before left it fading. No output
    // is open, so transport_play fails here; its result is dropped on purpose, because the preview
    // must fade either way.
    shared().preview.start(buf, true);
    (void)h.engine->command(name, json::object());
    EXPECT_EQ(shared().preview.state.load(), sounds::preview::fading);
    EXPECT_FALSE(shared().preview.count_in.load());
  }
}

TEST_F(Transport, SecondStopReturnsToTheStart) {
  shared().output_open.store(true);
  h.ok("transport_play", {{"from", 1}});
  // Play began at 1 s, sample 48000; 96000 puts the playhead at 2 s, so a stop that jumped back to
  // either start would show.
  shared().position.store(96000);  // the audio side played on
  // Cleared here so that finding it set below proves that the stop did it.
  shared().reset.store(false);
  EXPECT_EQ(h.ok("transport_stop"), json({{"playing", false}}));
  // The first stop keeps the playhead where playback ended.
  EXPECT_EQ(shared().position.load(), 96000u);
  EXPECT_TRUE(shared().reset.load());
  EXPECT_FALSE(shared().playing.load());
  EXPECT_EQ(h.ok("transport_stop"), json({{"playing", false}}));
  // A stop while already stopped goes to the beginning of the project, 0, and not to the 48000
  // where play was started.
  EXPECT_EQ(shared().position.load(), 0u);
  EXPECT_EQ(shared().seek.load(), 0);
}

TEST_F(Transport, SeekTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    json args;
    const char* error = nullptr;
    json position = {};
    std::uint64_t samples = 0;
  };
  // Negative times clamp to 0. Infinity saturates the sample position at the largest 64-bit value,
  // and as JSON has no infinity the answer holds null. A boolean is not taken as a number, and an
  // argument list that is no object is treated like one without `time`.
  const Case cases[] = {
      {{{"time", 2.5}}, nullptr, 2.5, 120000},
      {{{"time", -1}}, nullptr, 0.0, 0},
      {{{"time", 0}}, nullptr, 0.0, 0},
      {{{"time", inf}}, nullptr, nullptr, std::numeric_limits<std::uint64_t>::max()},
      {{{"time", true}}, "missing number 'time'"},
      {{{"time", "2.5s"}}, nullptr, 2.5, 120000},  // time texts reach the handler as seconds
      {json::object(), "missing number 'time'"},
      {json::array({2.5}), "missing number 'time'"},
  };
  for (const Case& c : cases) {
    // An odd starting value that no row asks for: after an error it must still be there, and after
    // a seek to 0 it shows that the position was really written.
    shared().position.store(7);
    if (c.error) {
      EXPECT_EQ(h.err("transport_seek", c.args), c.error) << c.args;
      EXPECT_EQ(shared().position.load(), 7u);
      continue;
    }
    EXPECT_EQ(h.ok("transport_seek", c.args), json({{"position", c.position}})) << c.args;
    EXPECT_EQ(shared().position.load(), c.samples) << c.args;
  }
}

TEST_F(Transport, RecordNeedsAnArmedTrackAndAnInput) {
  EXPECT_EQ(h.err("transport_record"), "no track is armed — arm a track first (track_set armed=true)");
  // The tracks are put straight into the model, which lets the test arm a bus without going
  // through track_set.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.tracks.push_back(model::Track::new_(model::TrackKind::bus, "Drums", 0));
                 p.tracks.back().armed = true;
                 return json::object();
               }).ok());
  // An armed bus records nothing.
  EXPECT_EQ(h.err("transport_record"), "no track is armed — arm a track first (track_set armed=true)");
  // With an armed audio track the first check passes and the next one answers, so this also fixes
  // the order: armed tracks first, then the open input.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.tracks.push_back(model::Track::new_(model::TrackKind::audio, "Vox", 0));
                 p.tracks.back().armed = true;
                 return json::object();
               }).ok());
  EXPECT_EQ(h.err("transport_record"),
            "no audio input is open — pick an input with audio_configure (your user may also need access "
            "to the sound card)");
}

TEST_F(Transport, DeviceCommandsGoThroughTheAudioLayer) {
  for (const char* name : {"audio_devices", "midi_devices", "audio_control_panel", "audio_configure"}) {
    // Without an audio layer in the services, each of the four device commands gives the same
    // plain error.
    EXPECT_EQ(h.err(name), "no audio input/output is running in this build") << name;
  }
  // Static, so that the lambda below can write to it without a capture. It keeps the last
  // configuration the command handed over.
  static commands::AudioConfig asked;
  commands::AudioIo io;
  io.configure = [](engine::Engine&, const commands::AudioConfig& c) -> commands::CmdResult {
    asked = c;
    return json{{"configured", true}};
  };
  // Only configure and devices are filled in. The other hooks stay empty, and midi_devices must
  // then answer as if there were no audio layer.
  io.devices = [](engine::Engine&) -> commands::CmdResult { return json{{"drivers", json::array()}}; };
  engine::EngineServices services;
  // The new engine knows only the commands it is given, so it takes over the list of the first
  // one.
  services.commands = h.engine->services().commands;
  services.audio_io = io;
  cmdtest::Harness faked;
  faked.engine = engine::Engine::create(48000, false, std::move(services));
  EXPECT_EQ(h.err("audio_devices"), "no audio input/output is running in this build");  // its own services
  EXPECT_EQ(faked.ok("audio_devices"), json({{"drivers", json::array()}}));
  EXPECT_EQ(faked.err("midi_devices"), "no audio input/output is running in this build");
  // Shows how loose input is turned into a configuration: 44100.9 is cut to 44100, a negative
  // buffer size becomes 0, and an input that is no string is left unset, just like the output that
  // was never given.
  faked.ok("audio_configure",
           {{"driver", "null"}, {"sample_rate", 44100.9}, {"buffer_size", -64}, {"input", 3}});
  EXPECT_EQ(asked.driver, "null");
  EXPECT_EQ(asked.sample_rate, 44100u);
  EXPECT_EQ(asked.buffer_size, 0u);
  EXPECT_EQ(asked.input, std::nullopt);
  EXPECT_EQ(asked.output, std::nullopt);
  // 1e12 does not fit into 32 bits and must stop at the largest value, 4294967295, rather than
  // wrap to some arbitrary rate.
  faked.ok("audio_configure", {{"sample_rate", 1e12}});
  EXPECT_EQ(asked.sample_rate, 4294967295u);
}

TEST_F(Transport, TransportSetTable) {
  struct Case {
    json args;
    json want;  // the six values after
    bool changes;
  };
  const json defaults = {{"loop_enabled", false}, {"loop_start", 0.0},   {"loop_end", 8.0},
                         {"metronome", false},    {"metronome_db", 0.0}, {"metronome_pan", 0.0}};
  // merge_patch overwrites just the keys in the patch, so a row states only what differs from the
  // defaults. A null in a patch would delete the key.
  auto with = [&](json patch) {
    json j = defaults;
    j.merge_patch(patch);
    return j;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // What counts for the undo step is the result, not the request: loop_start -4 clamps to 0, the
  // default, and adds none. A loop that ends before it starts is stored as given, not swapped.
  // Infinity is treated per field: minus infinity clamps metronome_db to -60, but an infinite
  // loop_end is ignored.
  const Case cases[] = {
      {json::object(), defaults, false},
      {{{"loop_start", -4}}, defaults, false},
      {{{"loop_start", 8}, {"loop_end", 2}}, with({{"loop_start", 8.0}, {"loop_end", 2.0}}), true},
      {{{"loop_enabled", true}, {"metronome", true}},
       with({{"loop_enabled", true}, {"metronome", true}}),
       true},
      {{{"loop_enabled", "true"}}, defaults, false},
      {{{"metronome_db", 10}}, with({{"metronome_db", 6.0}}), true},
      {{{"metronome_db", -100}}, with({{"metronome_db", -60.0}}), true},
      {{{"metronome_db", -inf}}, with({{"metronome_db", -60.0}}), true},
      {{{"metronome_pan", 2}}, with({{"metronome_pan", 1.0}}), true},
      {{{"metronome_pan", -0.25}}, with({{"metronome_pan", -0.25}}), true},
      {{{"loop_end", inf}}, defaults, false},
      {json::array({1}), defaults, false},
  };
  for (const Case& c : cases) {
    // A fresh harness for each row, so that the row starts from the defaults and the undo depth
    // counts this one call.
    cmdtest::Harness fresh;
    EXPECT_EQ(fresh.ok("transport_set", c.args), c.want) << c.args;
    EXPECT_EQ(fresh.undo_depth(), c.changes ? 1u : 0u) << c.args;
  }
}

// A track playing a constant 0.5 from its clip.
struct MixAfterEdits : ::testing::Test {
  cmdtest::Harness h;
  void SetUp() override {
    ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                   model::Track t = model::Track::new_(model::TrackKind::audio, "Tone", 0);
                   t.clips.push_back(model::Clip::audio("tone", "ast_tone", 0.0, 1.0));
                   // Indexing creates the asset entry. Its numbers have to agree with each other
                   // and with the samples stored below: 48000 frames at 48000 Hz are the 1.0 s of
                   // the clip.
                   model::Asset& a = p.assets["ast_tone"];
                   a.id = "ast_tone";
                   a.channels = 1;
                   a.sample_rate = 48000;
                   a.frames = 48000;
                   a.duration = 1.0;
                   p.tracks.push_back(t);
                   return json::object();
                 }).ok());
    // The samples are handed to the engine apart from the project, which knows them only by the
    // asset id; both must use "ast_tone".
    auto audio = std::make_shared<graph::AudioSource>();
    audio->channels = {std::vector<float>(48000, 0.5f)};
    h.engine->put_audio("ast_tone", audio);
  }
  // The tone is constant, so one sample from the middle of a short bounce tells the gain; left and
  // right are added. A failed bounce is reported and counts as 0, as ASSERT cannot be used in a
  // function that returns a value.
  float level() {
    auto b = h.engine->bounce(std::nullopt, 0.1, 0.2);
    EXPECT_TRUE(b.ok());
    return b.ok() ? b->left[b->left.size() / 2] + b->right[b->right.size() / 2] : 0.0f;
  }
};

TEST_F(MixAfterEdits, UndoAndRedoBringTheSoundBack) {
  const float original = level();
  // Guards the comparisons below: with silence, half of the original would equal the original and
  // they would pass without testing anything.
  ASSERT_GT(original, 0.1f);
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // 10^(-6.0206 / 20) is 0.5, so the level must halve.
                 p.tracks[0].volume_db = -6.0206;
                 return json::object();
               }).ok());
  EXPECT_NEAR(level(), original / 2, 1e-3);
  h.ok("undo");
  EXPECT_NEAR(level(), original, 1e-5);
  h.ok("redo");
  EXPECT_NEAR(level(), original / 2, 1e-3);
  // A failed edit plays what was there before.
  EXPECT_FALSE(h.edit([](model::Project& p) -> commands::CmdResult {
                  // The mute is written before the edit returns its error. If the change leaked
                  // into what is played, the level would drop to 0 instead of staying at half.
                  p.tracks[0].mute = true;
                  return commands::error("refused");
                }).ok());
  EXPECT_NEAR(level(), original / 2, 1e-3);
}

}  // namespace
