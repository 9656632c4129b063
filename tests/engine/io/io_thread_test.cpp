// Opening, reconfiguring and listing audio devices through the io thread, on the null driver
// with its test-driven clock.

#include "engine/io/io_thread.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/sync_graph.h"
#include "engine/io/io_state.h"
#include "engine/io_driver/null_host.h"
#include "engine/model/project.h"
#include "tests/engine/io/fixture.h"
#include "tests/support/fake_plugins.h"

namespace iotest {
namespace {

using io_driver::NullClock;
using io_driver::NullDeviceSpec;
using io_driver::NullHardware;
using io_driver::SampleFormat;
using nlohmann::json;

class IoThread : public ::testing::Test {
 protected:
  void SetUp() override {
    NullHardware::instance().reset();
    NullHardware::instance().set_clock(NullClock::manual);
    engine = make_engine();
  }
  void TearDown() override {
    stop_io();
    engine.reset();
    NullHardware::instance().reset();
  }
  // Stops the io thread and waits until it has closed its streams.
  void stop_io() {
    engine->io().stop();
    for (int i = 0; i < 1000; ++i) {
      if (!engine->io().send(io::Request{io::Devices{}})) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  commands::CmdResult configure(io::AudioConfig c) {
    if (!c.driver) c.driver = "null";
    return io::configure_audio(*engine, c);
  }
  // An audio track "Gtr" holding one device of `kind` and `type`, put in the project and synced.
  void add_track_with(std::string id, model::PluginKind kind, std::string type, std::string name) {
    auto state = engine->lock_state();
    model::Track track = model::Track::new_(model::TrackKind::audio, "Gtr", 0);
    model::Plugin device;
    device.id = std::move(id);
    device.kind = kind;
    device.type = std::move(type);
    device.name = std::move(name);
    track.chain.push_back(device);
    state->project.tracks.push_back(track);
    engine::sync_graph(*state, engine->shared());
    state->warnings.clear();
  }
  static void add(std::string name, SampleFormat format = SampleFormat::f32, std::uint32_t outs = 2,
                  std::uint32_t ins = 2) {
    NullDeviceSpec spec;
    spec.name = std::move(name);
    spec.format = format;
    spec.output_channels = outs;
    spec.input_channels = ins;
    NullHardware::instance().add_device(spec);
  }

  std::shared_ptr<engine::Engine> engine;
};

TEST_F(IoThread, DefaultConfigurationAndDeviceList) {
  EXPECT_TRUE(io::devices(*engine)["current"].is_null());
  auto answer = configure({});
  ASSERT_TRUE(answer) << answer.error();
  const json expected = {{"driver", "null"},
                         {"output", "Null device"},
                         {"output_channels", 2},
                         {"input", "Null device"},
                         {"input_channels", 2},
                         {"input_error", nullptr},
                         {"input_converted_from", nullptr},
                         {"sample_rate", 48000},
                         {"buffer_size", 256},
                         {"sample_format", "f32"}};
  EXPECT_EQ(*answer, expected);
  EXPECT_TRUE(engine->shared().output_open.load());
  const json devices = io::devices(*engine);
  EXPECT_EQ(devices["driver"], "null");
  EXPECT_EQ(devices["current"]["output"], "Null device");
  EXPECT_TRUE(devices["current"]["output_latency_ms"].is_number());
  EXPECT_FALSE(devices["outputs"].empty());
  EXPECT_TRUE(io::audio_control_panel(*engine).error().starts_with("this audio driver has no control panel"));
}

TEST_F(IoThread, RequestChoicesAndFallbacks) {
  struct Case {
    const char* what;
    io::AudioConfig config;
    const char* key;
    json value;
  };
  const Case cases[] = {
      {"buffer below 32", {.buffer_size = 16}, "buffer_size", 32},
      {"buffer above 4096", {.buffer_size = 10000}, "buffer_size", 4096},
      {"supported rate", {.sample_rate = 96000}, "sample_rate", 96000},
      {"unsupported rate", {.sample_rate = 8000}, "sample_rate", 48000},
      {"missing output", {.output = "Nowhere"}, "output", "Null device"},
      {"missing input", {.input = "Nowhere"}, "input", nullptr},
      {"no input", {.input = "none"}, "input_channels", 0},
  };
  for (const Case& c : cases) {
    auto answer = configure(c.config);
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ((*answer)[c.key], c.value) << c.what;
    ASSERT_TRUE(configure({.input = "Null device", .sample_rate = 48000, .buffer_size = 256}));
  }
  // Gaps are filled from the current configuration.
  ASSERT_TRUE(configure({.buffer_size = 512}));
  auto answer = configure({});
  EXPECT_EQ((*answer)["buffer_size"], 512);
}

// Hosted plugins restart at the new rate from their state texts; what they held when the
// rate changed is captured first, not lost.
TEST_F(IoThread, SampleRateChangeKeepsWhatHostedPluginsHold) {
  auto host = std::make_shared<test::ListHost>();
  host->loadable = {"VST3:keep"};
  engine->set_plugin_host(host);
  add_track_with("fx_keep", model::PluginKind::external, "VST3:keep", "Keeper");
  ASSERT_EQ(host->loaded.size(), 1u);
  host->loaded[0].plugin->state = {'t', 'w', 'e', 'a', 'k'};
  ASSERT_TRUE(configure({.sample_rate = 44100}));
  ASSERT_EQ(host->loaded.size(), 2u);
  EXPECT_EQ(host->loaded[1].sample_rate, 44100);
  EXPECT_EQ(host->loaded[1].plugin->state, host->loaded[0].plugin->state);
  EXPECT_EQ(engine->project().tracks[0].chain[0].state, "dHdlYWs=");
}

TEST_F(IoThread, SampleRateChangeRebuildsTheEngine) {
  ASSERT_TRUE(configure({.sample_rate = 44100}));
  {
    auto state = engine->lock_state();
    EXPECT_EQ(state->sample_rate, 44100);
    EXPECT_EQ(state->project.sample_rate, 44100);
  }
  EXPECT_EQ(engine->shared().sample_rate.load(), 44100u);
  engine->shared().playing = true;
  // Refused configurations still stop the transport.
  EXPECT_FALSE(configure({.driver = "bogus"}));
  EXPECT_FALSE(engine->shared().playing.load());
}

// A device is made again only when the device rate moves the engine's rate.
TEST_F(IoThread, DevicesAreMadeAgainOnlyWhenTheRateChanges) {
  add_track_with("fx_eq", model::PluginKind::builtin, "eq", "EQ");
  const auto node = [&] {
    auto state = engine->lock_state();
    auto it = state->nodes.find("fx_eq");
    return it != state->nodes.end() ? it->second : nullptr;
  };
  const graph::NodePtr first = node();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(configure({.sample_rate = 48000}));
  EXPECT_EQ(node(), first);
  ASSERT_TRUE(configure({.sample_rate = 44100}));
  const graph::NodePtr remade = node();
  ASSERT_NE(remade, nullptr);
  EXPECT_NE(remade, first);
}

TEST_F(IoThread, FailuresReadAsSentencesAndKeepThePreviousDevice) {
  NullDeviceSpec picky;
  picky.name = "Picky";
  picky.accepts = {};
  NullHardware::instance().add_device(picky);

  auto first = configure({.output = "Picky"});
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().starts_with("Picky would not open in a format Tembrix can use."))
      << first.error();
  EXPECT_FALSE(engine->shared().output_open.load());

  ASSERT_TRUE(configure({}));
  auto again = configure({.output = "Picky"});
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().ends_with("; kept the previous device")) << again.error();
  EXPECT_TRUE(engine->shared().output_open.load());
  EXPECT_EQ(io::devices(*engine)["current"]["output"], "Null device");

  auto unknown = configure({.driver = "bogus"});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("unknown audio driver type 'bogus' (this build has: "))
      << unknown.error();

  // The same sentences reach the audio commands.
  auto cmd = engine->dispatch("audio_configure", json{{"driver", "null"}, {"output", "Picky"}});
  ASSERT_FALSE(cmd);
  EXPECT_TRUE(cmd.error().starts_with("Picky would not open")) << cmd.error();
}

// An output unplugged while playing is reported lost (with a sentence naming it), and the
// retry of the same set-up lands on the device that is left; a rate the device refuses gives
// its own rate.
TEST_F(IoThread, AVanishedOutputIsReportedAndTheRetryRecovers) {
  add("USB Box");
  ASSERT_TRUE(configure({.output = "USB Box"}));
  NullHardware::instance().run(1);
  NullHardware::instance().remove_device("USB Box");
  const json lost = io::devices(*engine)["current"];
  EXPECT_EQ(lost["output"], "");
  EXPECT_EQ(lost["lost"], true);
  EXPECT_TRUE(lost["error"].get<std::string>().starts_with("USB Box is not available")) << lost["error"];
  auto retry = configure({});
  ASSERT_TRUE(retry) << retry.error();
  EXPECT_EQ((*retry)["output"], "Null device");
  EXPECT_FALSE(io::devices(*engine)["current"].contains("lost"));

  NullDeviceSpec fixed;
  fixed.name = "Fixed 44k";
  fixed.default_rate = 44100;
  fixed.rates = {{44100, 44100}};
  NullHardware::instance().add_device(fixed);
  auto refused = configure({.output = "Fixed 44k", .sample_rate = 96000});
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ((*refused)["sample_rate"], 44100);
}

TEST_F(IoThread, InputAtItsOwnRateIsConverted) {
  NullDeviceSpec mic;
  mic.name = "Mic";
  mic.output_channels = 0;
  mic.input_channels = 1;
  mic.default_rate = 44100;
  mic.rates = {{44100, 44100}};
  NullHardware::instance().add_device(mic);
  auto answer = configure({.input = "Mic"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["input"], "Mic");
  EXPECT_EQ((*answer)["input_converted_from"], 44100);
  EXPECT_EQ((*answer)["input_channels"], 1);
}

// The output callback renders into the device's own sample format; a constant preview
// voice arrives as the nearest value of that format.
TEST_F(IoThread, EverySampleFormatPlays) {
  struct Case {
    SampleFormat format;
    double expected;
  };
  const Case cases[] = {{SampleFormat::f32, 0.5},
                        {SampleFormat::f64, 0.5},
                        {SampleFormat::i32, 1073741824.0},
                        {SampleFormat::i16, 16384.0},
                        {SampleFormat::u16, 49152.0}};
  for (const Case& c : cases) {
    const std::string name = "Dev " + std::string(io_driver::format_name(c.format));
    add(name, c.format);
    auto answer = configure({.input = "none", .output = name});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["sample_format"], io_driver::format_name(c.format));
    engine->shared().preview.start(constant(0.5f, 0.5f, 48000), false);
    NullHardware::instance().run(2);
    const auto played = NullHardware::instance().take_played(name);
    ASSERT_GE(played.size(), 512u) << name;
    EXPECT_DOUBLE_EQ(played[0], c.expected) << name;
    EXPECT_DOUBLE_EQ(played[511], c.expected) << name;
  }
}

// Captured input travels through the input ring into the record ring while recording, and
// both directions report their latency.
TEST_F(IoThread, CaptureReachesTheRecordRing) {
  ASSERT_TRUE(configure({}));
  io::Shared& sh = engine->shared();
  std::vector<double> samples;
  for (int i = 0; i < 256 * 2; ++i) samples.push_back(i % 2 == 0 ? 0.25 : -0.25);
  NullHardware::instance().feed("Null device", samples);
  // Held from before the callbacks run: the engine's recorder thread would otherwise drain
  // the ring (nothing is recording a take) before the test reads it.
  std::lock_guard lock(sh.rec_rx.mutex);
  sh.recording = true;
  sh.playing = true;
  NullHardware::instance().run(3);
  ASSERT_TRUE(sh.rec_rx.value);
  util::RingConsumer<float>& rec = *sh.rec_rx.value;
  std::size_t nonzero = 0;
  float v = 0;
  while (rec.pop(v)) nonzero += v != 0.0f;
  EXPECT_EQ(nonzero, 512u);
  EXPECT_GT(sh.output_latency_us.load(), 0u);
  EXPECT_GT(sh.input_latency_us.load(), 0u);
}

TEST_F(IoThread, AGoneThreadAnswersClosed) {
  stop_io();
  EXPECT_EQ(io::devices(*engine), json::object());
  EXPECT_EQ(io::midi_devices(*engine), json::object());
  auto answer = configure({});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "sending on a closed channel");
}

TEST(MidiSources, UniqueNamesCountRepeats) {
  EXPECT_EQ(io::unique_source_names({"Keys", "Pad", "Keys", "Keys"}),
            (std::vector<std::string>{"Keys", "Pad", "Keys 2", "Keys 3"}));
  // A keyboard's DAW port is neither numbered nor counted.
  const std::string daw = "Komplete Kontrol DAW - 1";
  EXPECT_EQ(io::unique_source_names({daw, daw, "Keys"}), (std::vector<std::string>{daw, daw, "Keys"}));
}

}  // namespace
}  // namespace iotest
