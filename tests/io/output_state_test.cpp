// The output callback: what reaches the device buffer and what comes back through the
// shared audio state, for each transport situation.

#include "engine/io/output_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/util/spsc_ring.h"
#include "tests/io/fixture.h"
#include "tests/support/alloc_counter.h"

namespace iotest {
namespace {

struct Out {
  std::shared_ptr<engine::Engine> engine = make_engine();
  io::Shared& sh = engine->shared();

  std::vector<float> fill(io::OutputState& out, std::size_t frames, std::uint32_t channels) {
    std::vector<float> buf(frames * std::max<std::uint32_t>(channels, 1), 9.0f);
    out.fill(buf.data(), buf.size());
    return buf;
  }
};

TEST(OutputState, FreshStatePlaysSilenceAndKeepsPosition) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  const auto buf = o.fill(*out, 256, 2);
  EXPECT_EQ(peak(buf), 0.0f);
  EXPECT_EQ(o.sh.position.load(), 0u);
  EXPECT_EQ(o.sh.seek.load(), -1);
  EXPECT_FALSE(o.sh.in_callback.load());
}

// The preview voice is mixed after the master, so constant preview values show the
// interleaving directly.
TEST(OutputState, InterleavesForEveryChannelCount) {
  struct Case {
    std::uint32_t channels;
    std::vector<float> frame;
  };
  const Case cases[] = {
      {1, {0.375f}},
      {2, {0.5f, 0.25f}},
      {10, {0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Out o;
    auto out = io::OutputState::create(o.engine->shared_ptr(), c.channels);
    o.sh.preview.start(constant(0.5f, 0.25f, 4096), false);
    const auto buf = o.fill(*out, 100, c.channels);
    for (std::size_t f = 0; f < 100; ++f) {
      for (std::size_t ch = 0; ch < c.channels; ++ch) {
        ASSERT_FLOAT_EQ(buf[f * c.channels + ch], c.frame[ch]) << c.channels << " channels, frame " << f;
      }
    }
  }
}

TEST(OutputState, PreviewEndsAndFadesOut) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  o.sh.preview.start(constant(1.0f, 1.0f, 300), false);
  auto buf = o.fill(*out, 512, 2);
  EXPECT_FLOAT_EQ(buf[299 * 2], 1.0f);
  EXPECT_FLOAT_EQ(buf[300 * 2], 0.0f);
  EXPECT_EQ(o.sh.preview.state.load(), sounds::preview::idle);

  o.sh.preview.start(constant(1.0f, 1.0f, 48000), false);
  o.sh.preview.stop();
  buf = o.fill(*out, 512, 2);
  EXPECT_LT(buf[0], 1.0f);
  EXPECT_NEAR(buf[0], 1.0f - 1.0f / 384.0f, 1e-6);
  EXPECT_EQ(buf[400 * 2], 0.0f);  // 384 samples of fade
  EXPECT_EQ(o.sh.preview.state.load(), sounds::preview::idle);
}

TEST(OutputState, SuspendedGivesZerosKeepsPositionAndDropsInput) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  auto [tx, rx] = util::make_ring<float>(10000);
  for (int i = 0; i < 1000; ++i) tx.push(0.5f);
  {
    std::lock_guard lock(o.sh.input_rx.mutex);
    o.sh.input_rx.value = rx;
  }
  o.sh.input_channels = 2;
  o.sh.position = 777;
  o.sh.playing = true;
  o.sh.suspended = true;
  o.sh.preview.start(constant(1.0f, 1.0f, 4096), false);
  const auto buf = o.fill(*out, 128, 2);
  EXPECT_EQ(peak(buf), 0.0f);
  EXPECT_EQ(o.sh.position.load(), 777u);
  EXPECT_EQ(rx.size(), 1000u - 256u);
}

TEST(OutputState, SeekLoopAndSilentFlag) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  // Loop 1.0 s .. 1.06 s = frames 48000 .. 50880.
  edit_project(*o.engine, [](model::Project& p) {
    p.loop_enabled = true;
    p.loop_start = 1.0;
    p.loop_end = 1.06;
  });
  o.sh.playing = true;
  o.sh.seek = 0;  // zero is a real target
  o.sh.position = 5;
  o.fill(*out, 100, 2);
  EXPECT_EQ(o.sh.position.load(), 100u);

  // Ends exactly at the loop end, then starts again at the loop start.
  o.sh.seek = 51000;
  o.fill(*out, 100, 2);
  EXPECT_EQ(o.sh.position.load(), 48000u + 100u);
  o.sh.seek = 50880 - 30;
  o.fill(*out, 100, 2);
  EXPECT_EQ(o.sh.position.load(), 48000u + 70u);

  o.sh.silent = true;
  o.sh.preview.start(constant(1.0f, 1.0f, 4096), false);
  EXPECT_EQ(peak(o.fill(*out, 64, 2)), 0.0f);
}

TEST(OutputState, CountInStartsRecordingWhereThePreviewEnds) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  o.sh.preview.start(constant(0.1f, 0.1f, 100), true);
  o.fill(*out, 256, 2);
  EXPECT_TRUE(o.sh.playing.load());
  EXPECT_TRUE(o.sh.recording.load());
  EXPECT_FALSE(o.sh.preview.count_in.load());
  EXPECT_EQ(o.sh.position.load(), 156u);
}

// Input capture while recording: the captured frames reach the record ring in order; MIDI
// heard is stamped with the recording's position; loop recording reports its wraps.
TEST(OutputState, RecordingCapturesInputMidiAndLoopWraps) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  auto [in_tx, in_rx] = util::make_ring<float>(48000);
  auto [rec_tx, rec_rx] = util::make_ring<float>(48000);
  for (int i = 0; i < 400; ++i) in_tx.push(static_cast<float>(i));
  {
    std::lock_guard a(o.sh.input_rx.mutex);
    o.sh.input_rx.value = in_rx;
    std::lock_guard b(o.sh.rec_tx.mutex);
    o.sh.rec_tx.value = rec_tx;
  }
  o.sh.input_channels = 2;
  {
    std::lock_guard lock(o.sh.midi_tx.mutex);
    o.sh.midi_tx.value.push(io::LiveMidi{3, {0x90, 60, 100}});
  }
  o.sh.position = 1000;
  o.sh.recording = true;
  o.sh.playing = true;
  io::RecMidi r;
  {
    // Held from before the callback: the engine's recorder thread drains what nothing records.
    std::lock_guard lock(o.sh.rec_midi_rx.mutex);
    o.fill(*out, 100, 2);
    auto got = o.sh.rec_midi_rx.value.pop();
    ASSERT_TRUE(got);
    r = *got;
  }
  ASSERT_EQ(rec_rx.size(), 200u);
  float v = -1;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(rec_rx.pop(v));
    ASSERT_EQ(v, static_cast<float>(i));
  }
  EXPECT_EQ(r.position, 1000u);
  EXPECT_EQ(r.port, 3);
  EXPECT_EQ(r.msg[0], 0x90);

  // Loop recording: the loop of 0.5 s .. 0.6 s wraps once the position passes its end.
  edit_project(*o.engine, [](model::Project& p) {
    p.loop_enabled = true;
    p.loop_start = 0.5;
    p.loop_end = 0.6;
  });
  o.sh.loop_record = true;
  o.sh.seek = 28800;  // the loop end
  std::lock_guard lock(o.sh.wrap_rx.mutex);
  o.fill(*out, 100, 2);
  auto wrap = o.sh.wrap_rx.value.pop();
  ASSERT_TRUE(wrap);
  EXPECT_EQ(*wrap, 100u);  // frames recorded before the jump
  EXPECT_EQ(o.sh.position.load(), 24000u + 100u);
}

// Captured input reaches the record ring whether or not a track listens to it, and is heard
// only through a track that monitors it.
TEST(OutputState, InputIsHeardOnlyThroughAMonitoringTrack) {
  for (const bool monitor : {false, true}) {
    SCOPED_TRACE(monitor ? "monitored" : "not monitored");
    Out o;
    edit_project(*o.engine, [&](model::Project& p) {
      model::Track t = model::Track::new_(model::TrackKind::audio, "Mic", 0);
      t.armed = true;
      t.monitor = monitor;
      t.input = {1, 0};
      p.tracks.push_back(std::move(t));
    });
    auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
    auto [in_tx, in_rx] = util::make_ring<float>(4096);
    auto [rec_tx, rec_rx] = util::make_ring<float>(4096);
    for (int f = 0; f < 64; ++f) {
      in_tx.push(0.25f);
      in_tx.push(-0.5f);
    }
    {
      std::lock_guard a(o.sh.input_rx.mutex);
      o.sh.input_rx.value = in_rx;
      std::lock_guard b(o.sh.rec_tx.mutex);
      o.sh.rec_tx.value = rec_tx;
    }
    o.sh.input_channels = 2;
    o.sh.recording = true;
    o.sh.playing = true;
    const std::vector<float> buf = o.fill(*out, 64, 2);
    ASSERT_EQ(rec_rx.size(), 128u);
    for (std::size_t i = 0; i < 128; ++i) {
      float v = 0;
      ASSERT_TRUE(rec_rx.pop(v));
      ASSERT_EQ(v, i % 2 == 0 ? 0.25f : -0.5f) << i;
    }
    // The track takes input channel 1 on the left and channel 0 on the right.
    EXPECT_NEAR(buf[126], monitor ? -0.5f : 0.0f, 1e-5);
    EXPECT_NEAR(buf[127], monitor ? 0.25f : 0.0f, 1e-5);
  }
}

// Input backlog beyond one device block is cut so that it is not heard late.
TEST(OutputState, InputBacklogIsTrimmed) {
  Out o;
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  auto [tx, rx] = util::make_ring<float>(96000);
  for (int i = 0; i < 20000; ++i) tx.push(0.0f);
  {
    std::lock_guard lock(o.sh.input_rx.mutex);
    o.sh.input_rx.value = rx;
  }
  o.sh.input_channels = 1;
  o.fill(*out, 256, 2);
  // M = 256: after trimming 256 + 256 samples remain, and one sub-block of 256 is read.
  EXPECT_EQ(rx.size(), 256u);
}

// A long device buffer is split in sub-blocks of 1024; live MIDI reaches only the first, so
// a note played during a 1500-frame buffer sounds from its start.
TEST(OutputState, LiveMidiPlaysTheSynthFromTheFirstSubBlock) {
  Out o;
  edit_project(*o.engine, [](model::Project& p) { p.tracks.push_back(synth_track("keys", std::nullopt)); });
  auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
  {
    std::lock_guard lock(o.sh.midi_tx.mutex);
    o.sh.midi_tx.value.push(io::LiveMidi{0, {0x90, 69, 120}});
  }
  const auto buf = o.fill(*out, 1500, 2);
  EXPECT_GT(peak(std::vector<float>(buf.begin(), buf.begin() + 2048)), 0.001f);
  EXPECT_GT(peak(std::vector<float>(buf.begin() + 2048, buf.end())), 0.001f);
}

// Fills 1024-frame buffers until the stopped graph has rung out and the output says it rests
// (false when it never does within a minute).
bool fill_to_rest(Out& o, io::OutputState& out) {
  for (int i = 0; i < 60 * 48000 / 1024; ++i) {
    o.fill(out, 1024, 2);
    if (o.sh.rest.holds() != util::StreamRest::k_awake) return true;
  }
  return false;
}

// The output marks its rest only once nothing can sound, and anything that may make it sound
// ends the rest: the streams then play every buffer again.
TEST(OutputState, RestsOnlyWhileNothingCanSound) {
  struct Case {
    const char* what;
    void (*act)(Out&);
    bool rests_after;  // after the bell and one more buffer
  };
  const Case cases[] = {
      {"the bell alone", [](Out& o) { o.sh.wake(); }, true},
      {"a command that plays", [](Out& o) { ASSERT_TRUE(o.engine->command("transport_play", {}).ok()); },
       false},
      {"a live note",
       [](Out& o) {
         {
           std::lock_guard lock(o.sh.midi_tx.mutex);
           o.sh.midi_tx.value.push(io::LiveMidi{0, {0x90, 60, 100}});
         }
         o.sh.wake();
       },
       false},
      {"a preview",
       [](Out& o) {
         o.sh.preview.start(constant(0.1f, 0.1f, 48000), false);
         o.sh.wake();
       },
       false},
      {"an edit", [](Out& o) { edit_project(*o.engine, [](model::Project& p) { p.tracks.pop_back(); }); },
       false},
  };
  for (const Case& c : cases) {
    Out o;
    o.sh.output_open = true;
    edit_project(*o.engine, [](model::Project& p) {
      p.tracks.push_back(synth_track("keys", std::nullopt));
      p.tracks.push_back(synth_track("pad", std::nullopt));
    });
    auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
    o.fill(*out, 1024, 2);
    EXPECT_EQ(o.sh.rest.holds(), util::StreamRest::k_awake) << c.what << ": a new plan sounds a while";
    ASSERT_TRUE(fill_to_rest(o, *out)) << c.what;
    c.act(o);
    EXPECT_EQ(o.sh.rest.holds(), util::StreamRest::k_awake) << c.what << ": the bell ends the rest at once";
    o.fill(*out, 1024, 2);
    EXPECT_EQ(o.sh.rest.holds() != util::StreamRest::k_awake, c.rests_after) << c.what;
  }
}

// Buffers left out at rest change nothing: an output that slept through them plays a note and
// the song afterwards with the same samples as one that filled them all.
TEST(OutputState, BuffersLeftOutAtRestChangeNothingAfter) {
  const auto play_after = [](std::size_t rest_buffers) {
    Out o;
    o.sh.output_open = true;
    edit_project(*o.engine, [](model::Project& p) { p.tracks.push_back(synth_track("keys", std::nullopt)); });
    auto out = io::OutputState::create(o.engine->shared_ptr(), 2);
    const auto note = [&](std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
      std::lock_guard lock(o.sh.midi_tx.mutex);
      o.sh.midi_tx.value.push(io::LiveMidi{0, {status, key, velocity}});
    };
    note(0x90, 64, 110);
    for (int i = 0; i < 10; ++i) o.fill(*out, 1024, 2);
    note(0x80, 64, 0);
    EXPECT_TRUE(fill_to_rest(o, *out));
    for (std::size_t i = 0; i < rest_buffers; ++i) o.fill(*out, 1024, 2);
    note(0x90, 67, 90);
    o.sh.wake();
    std::vector<float> heard = o.fill(*out, 4096, 2);
    EXPECT_TRUE(o.engine->command("transport_play", {}).ok());
    const std::vector<float> played = o.fill(*out, 4096, 2);
    heard.insert(heard.end(), played.begin(), played.end());
    return heard;
  };
  const std::vector<float> slept = play_after(0);
  EXPECT_GT(peak(slept), 0.001f);
  EXPECT_EQ(slept, play_after(300));
}

// The callback allocates nothing and takes no engine lock, at any buffer size, while plans
// are republished under it.
TEST(OutputState, CallbackAllocatesNothing) {
  Out o;
  edit_project(*o.engine, [](model::Project& p) {
    for (int i = 0; i < 4; ++i) p.tracks.push_back(synth_track("s" + std::to_string(i), std::nullopt));
    p.loop_enabled = true;
    p.loop_start = 0.0;
    p.loop_end = 0.2;
  });
  auto out = io::OutputState::create(o.engine->shared_ptr(), 4);
  std::vector<float> buf(4 * 2000);
  o.sh.playing = true;
  o.sh.preview.start(constant(0.1f, 0.1f, 48000), false);
  out->fill(buf.data(), 4 * 64);  // first-touch of the plan
  const std::size_t sizes[] = {1, 64, 333, 1024, 2000};
  for (int round = 0; round < 20; ++round) {
    {
      std::lock_guard lock(o.sh.midi_tx.mutex);
      o.sh.midi_tx.value.push(io::LiveMidi{0, {0x90, static_cast<std::uint8_t>(60 + round), 100}});
    }
    test::AllocScope scope;
    for (std::size_t frames : sizes) out->fill(buf.data(), frames * 4);
    EXPECT_EQ(scope.count(), 0u) << "round " << round;
  }
}

}  // namespace
}  // namespace iotest
