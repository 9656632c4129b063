// Auditions: rendering, the preview slot and the count-in clicks.

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/engine/io_shared.h"
#include "engine/midi_in/input.h"
#include "engine/midi_route/route.h"
#include "engine/model/project.h"
#include "engine/sounds/render.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/engine/sounds/fixture.h"

namespace soundtest {
namespace {

namespace pv = sounds::preview;

double peak_of(const pv::Buf& b) {
  float p = 0;
  for (float v : b.left) p = std::max(p, std::abs(v));
  for (float v : b.right) p = std::max(p, std::abs(v));
  return p;
}

TEST(CountIn, ClicksOnTheBeats) {
  const pv::Buf one = pv::count_in(4, 4, 1, 120, 48000);
  ASSERT_EQ(one.left.size(), 96000u);
  EXPECT_EQ(one.left, one.right);
  for (std::size_t at : {0u, 24000u, 48000u, 72000u}) {
    EXPECT_EQ(one.left[at], 0.0f);  // sin(0)
    EXPECT_NE(one.left[at + 5], 0.0f);
    EXPECT_EQ(one.left[at + 1440], 0.0f);  // 30 ms long
  }
  // The first beat is the high click: 1600 Hz crosses zero sooner than 1000 Hz.
  const double first = one.left[10] / std::sin(2 * M_PI * 1600 * 10 / 48000.0);
  EXPECT_NEAR(first, 0.4 * std::pow(1 - 10 / 1440.0, 2), 1e-5);
  EXPECT_EQ(pv::count_in(6, 8, 1, 120, 48000).left.size(), 72000u);  // eighth-note beats
}

TEST(Finish, LevelsAndFades) {
  pv::Buf b;
  b.left.assign(48000, 1.0f);
  b.right.assign(47000, 1.0f);
  pv::finish(b, 48000, 0, false);  // a full-scale file at 0 dB is lowered to 0.98
  EXPECT_EQ(b.left.size(), 47000u);
  EXPECT_NEAR(peak_of(b), 0.98, 1e-6);
  EXPECT_EQ(b.left[0], 0.0f);
  EXPECT_NEAR(b.left.back(), 0.98 / 1440, 1e-6);
  pv::Buf n;
  n.left.assign(4800, 0.25f);
  n.right = n.left;
  pv::finish(n, 48000, 10, true);  // +10 dB is 0 dB
  EXPECT_NEAR(peak_of(n), 1.0, 1e-6);
  pv::finish(n, 48000, -100, true);  // -100 dB is -40 dB
  EXPECT_NEAR(peak_of(n), 0.01, 1e-6);
}

// A buffer the callback is mixing stays alive however many starts replace it meanwhile; once
// the callback has left it, the next start frees it. Readers of the length need no buffer.
TEST(PreviewSlot, TheBufferBeingMixedOutlivesItsReplacements) {
  pv::Preview slot;
  const auto one = [](std::size_t frames) {
    auto b = std::make_shared<pv::Buf>();
    b->left.assign(frames, 0.5f);
    b->right.assign(frames, 0.5f);
    return std::shared_ptr<const pv::Buf>(std::move(b));
  };
  auto first = one(100);
  const std::weak_ptr<const pv::Buf> watch = first;
  slot.start(std::move(first), false);
  EXPECT_EQ(slot.frames.load(), 100u);
  const pv::Buf* mixing = slot.enter();
  ASSERT_EQ(mixing, watch.lock().get());
  for (int i = 0; i < 8; ++i) slot.start(one(10 + i), false);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(mixing->left[99], 0.5f);
  EXPECT_EQ(slot.frames.load(), 17u);
  slot.leave();
  for (int i = 0; i < 2; ++i) slot.start(one(1), false);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(slot.enter(), slot.buf.load());
  slot.leave();
}

TEST(Phrase, KeyScaleAndFamily) {
  sounds::Item keys{"preset:synth:Soft Keys", "Soft Keys", "Keys", "keys piano", "", "preset", true};
  const auto k = pv::phrase(keys, "Bb", "minor");
  EXPECT_EQ(k[0].pitch, 58);
  EXPECT_EQ(k[1].pitch, 61);
  sounds::Item pad{"x", "Warm Pad", "Pad", "", "", "preset", true};
  const auto p = pv::phrase(pad, "C", "major");
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].length, 7.5);
  sounds::Item bass{"x", "Sub", "Bass", "", "", "preset", true};
  EXPECT_EQ(pv::phrase(bass, " E ", "major")[0].pitch, 40);
  EXPECT_EQ(pv::phrase(keys, "E dorian", "major")[0].pitch, 60);  // not a key: C
  // Letters read in either case, a flat only in its usual spelling.
  const std::pair<const char*, int> roots[] = {{"g", 55},  {"c#", 61}, {" Ab ", 56}, {"Eb", 63},
                                               {"bb", 60}, {"DB", 60}, {"eB", 60},   {"Cb", 60}};
  for (const auto& [key, root] : roots) EXPECT_EQ(pv::phrase(keys, key, "major")[0].pitch, root) << key;
}

using Preview = SoundTest;

TEST_F(Preview, InstrumentPlaysThroughTheSlotAtItsLevel) {
  const json r = ok("sound_preview", {{"id", "Soft Keys"}});
  EXPECT_EQ(r["previewing"], "Soft Keys");
  EXPECT_EQ(r["id"], "preset:synth:Soft Keys");
  EXPECT_NEAR(r["peak_db"].get<double>(), -6.0, 0.05);
  EXPECT_NEAR(r["seconds"].get<double>(), 5.5, 0.02);  // eight beats at 120 and 1.5 s
  auto& slot = engine->shared().preview;
  EXPECT_EQ(slot.state.load(), pv::playing);
  ASSERT_NE(slot.buf.load(), nullptr);
  EXPECT_EQ(slot.buf.load()->left.size(), 264000u);
  // A kit plays a beat; at 40 bpm it is cut to 12 seconds. The project stays untouched.
  const std::string before = ok("project_get").dump();
  const json kit = ok("sound_preview", {{"id", "kit:Deep"}, {"level_db", -12}});
  EXPECT_NEAR(kit["seconds"].get<double>(), 5.5, 0.01);
  EXPECT_NEAR(kit["peak_db"].get<double>(), -12, 0.05);
  EXPECT_NEAR(ok("sound_preview", {{"id", "Glass Bell"}, {"level_db", -12}})["peak_db"].get<double>(), -12,
              0.05);
  ok("project_set", {{"bpm", 40}});
  EXPECT_NEAR(ok("sound_preview", {{"id", "pattern:Ballad"}})["seconds"].get<double>(), 12.0, 0.01);
  ok("undo");
  EXPECT_EQ(ok("project_get").dump(), before);

  EXPECT_EQ(ok("sound_preview_stop"), json({{"stopped", true}}));
  EXPECT_EQ(slot.state.load(), pv::fading);
  EXPECT_EQ(ok("sound_preview_stop"), json({{"stopped", true}}));
}

// The phrase follows the tempo where the transport stands, not the song's first tempo.
TEST_F(Preview, ThePhraseTakesTheTempoAtThePlayhead) {
  ok("tempo_set", {{"points", {{{"bar", 5}, {"bpm", 60}}, {{"bpm", 120}}}}});
  EXPECT_NEAR(ok("sound_preview", {{"id", "Soft Keys"}})["seconds"].get<double>(), 5.5, 0.02);
  const double rate = engine->read_state()->sample_rate;
  engine->shared().position.store(static_cast<std::uint64_t>(9.0 * rate));  // bar 5 starts at 8 s
  EXPECT_NEAR(ok("sound_preview", {{"id", "Soft Keys"}})["seconds"].get<double>(), 9.5, 0.02);
}

TEST_F(Preview, SampledKitsPlayTheirSamples) {
  breaker_test::write_test_kit(dir / "kits" / "test-kit");
  set_env("TEMBRIX_KITS_DIR", (dir / "kits").c_str());
  // The kit itself, and a pattern, which then plays on the installed kit.
  for (const char* id : {"breaker:test-kit", "pattern:Half-Time"}) {
    const json r = ok("sound_preview", {{"id", id}, {"level_db", -6}});
    EXPECT_NEAR(r["seconds"].get<double>(), 5.5, 0.01) << id;
    EXPECT_NEAR(r["peak_db"].get<double>(), -6, 0.05) << id;
  }
  EXPECT_TRUE(project().tracks.empty());
  engine.reset();  // its threads read the environment
  unsetenv("TEMBRIX_KITS_DIR");
}

TEST_F(Preview, AudioFilesAndRefusals) {
  write_tone(dir / "long.wav", 50, 1.0f);
  const json r = ok("sound_preview", {{"id", (dir / "long.wav").string()}, {"level_db", 0}});
  EXPECT_NEAR(r["seconds"].get<double>(), 30.0, 0.01);  // 50 s is cut to 30 s unstretched
  EXPECT_NEAR(r["peak_db"].get<double>(), 20 * std::log10(0.98), 0.05);
  EXPECT_EQ(err("sound_preview", {{"id", 4}}), "missing 'id'");
  EXPECT_EQ(err("sound_preview", {{"id", "Vocal Chain"}}),
            "'Vocal Chain' is an effect: add it to a track to hear it (sound_add), undo takes it off again");
  EXPECT_EQ(err("sound_preview", {{"id", "fx:delay"}}),
            "'Delay' is an effect: add it to a track to hear it (sound_add), undo takes it off again");
  // While a count-in plays, auditions wait.
  engine->shared().preview.start(std::make_shared<const pv::Buf>(pv::count_in(4, 4, 1, 120, 48000)), true);
  EXPECT_EQ(err("sound_preview", {{"id", "Soft Keys"}}), "a count-in is running");
  ok("sound_preview_stop");
  EXPECT_FALSE(engine->shared().preview.count_in.load());
  EXPECT_EQ(ok("sound_preview", {{"id", "Soft Keys"}})["previewing"], "Soft Keys");
}

// Two engines in one process: the user's, whose project maps a controller to a track's
// volume, and the scratch engine an audition plays on, whose own project maps nothing. After
// the audition the controller still moves its control and never reaches the instruments.
TEST_F(Preview, AMappedControllerStillReachesItsControlAfterAnAudition) {
  const std::string track = ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  ok("midi_map_add", {{"map",
                       {{"ch", 1},
                        {"cc", 21},
                        {"track", track},
                        {"param", "volume"},
                        {"min", -60.0},
                        {"max", 6.0},
                        {"stepped", false},
                        {"log", false}}}});
  ok("sound_preview", {{"id", "Soft Keys"}});
  const std::uint8_t lowest[] = {0xB0, 21, 0};
  midi_in::input_callback(engine->shared(), midi_route::port_id("Audition Keys"), lowest, 3);
  std::size_t to_instruments = 0;
  {
    auto& rx = engine->shared().midi_rx;
    std::lock_guard lock(rx.mutex);
    while (rx.value.pop()) ++to_instruments;
  }
  EXPECT_EQ(to_instruments, 0u);
  double volume = 0;
  for (int i = 0; i < 400 && volume != -60.0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    volume = engine->project().tracks.at(0).volume_db;
  }
  EXPECT_EQ(volume, -60.0);
}

}  // namespace
}  // namespace soundtest
