#include "engine/dsp/sampled/player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/fixture.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/engine/dsp/sampled/test_instrument.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::player::Sampler;
using namespace sampled_corpus;

struct Note {
  std::size_t at;
  std::uint8_t status, data1, data2;
};

// Renders `frames` frames in blocks of `block` with the events at their absolute frames.
std::vector<float> render(Sampler& s, std::size_t frames, const std::vector<Note>& notes,
                          std::size_t block = 512, std::vector<float>* right_out = nullptr,
                          std::uint64_t start = 0) {
  std::vector<float> left(frames), right(frames);
  std::vector<dsp::MidiEvent> events;
  events.reserve(64);
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    events.clear();
    for (const Note& e : notes)
      if (e.at >= at && e.at < at + n)
        events.push_back({std::uint32_t(e.at - at), {e.status, e.data1, e.data2}, 3});
    dsp::BlockCtx ctx;
    ctx.events = events;
    ctx.position = start + at;
    s.process(std::span<float>(left.data() + at, n), std::span<float>(right.data() + at, n), ctx);
  }
  if (right_out != nullptr) *right_out = right;
  return left;
}

struct Player : ::testing::Test {
  test_support::TempDir root{"sampled-player"};
  fs::path dir = write_test_instrument(root.path());
  Sampler s;
  Player() {
    s.prepare(48000, 512);
    s.set_state(state_of(dir));
    EXPECT_TRUE(s.wait_loaded(20));
  }
};

// The stopped transport's rest: no gap while nothing sounds; a note held or ringing out does
// not say.
TEST_F(Player, SaysNoSilentGapOnlyWhileNoVoiceSounds) {
  EXPECT_EQ(s.longest_silent_gap(), 0.0f);
  render(s, 512, {{0, 0x90, 48, 100}});
  EXPECT_LT(s.longest_silent_gap(), 0.0f) << "held";
  render(s, 512, {{0, 0x80, 48, 0}});
  render(s, 10 * 48000, {});
  EXPECT_EQ(s.longest_silent_gap(), 0.0f) << "rung out";
}

TEST_F(Player, PlaysTheSampleOfEachKeyAndVelocity) {
  struct Case {
    int note, velocity;
    double hz;
  };
  // Soft layer, loud layer with its round robins in turn, pitch shifted within the zone, the
  // high zone; velocity 54 is far enough from the layer edge to sound alone.
  const Case cases[] = {{48, 40, 200},
                        {48, 120, 300},
                        {48, 120, 400},
                        {48, 120, 300},
                        {50, 40, 200 * std::pow(2.0, 2 / 12.0)},
                        {72, 100, 500},
                        {60, 100, 500 * std::pow(2.0, -1.0)}};
  for (const Case& c : cases) {
    s.reset();
    const auto out = render(s, 9600, {{0, 0x90, std::uint8_t(c.note), std::uint8_t(c.velocity)}});
    EXPECT_NEAR(frequency(out, 1000, 9600), c.hz, c.hz * 0.01) << c.note << " " << c.velocity;
  }
  // Outside every zone's reach nothing plays.
  s.reset();
  EXPECT_EQ(peak(render(s, 4800, {{0, 0x90, 10, 100}}), 0, 4800), 0.0f);
}

TEST_F(Player, LayerCrossfadeNearTheEdge) {
  // Velocity 64 sits at the top of the soft layer: both layers sound, so the pitch is neither.
  const auto soft = render(s, 9600, {{0, 0x90, 48, 30}});
  s.reset();
  const auto edge = render(s, 9600, {{0, 0x90, 48, 64}});
  EXPECT_NEAR(frequency(soft, 1000, 9600), 200, 2);
  const float mixed = peak(edge, 1000, 9600);
  EXPECT_GT(mixed, 0.1f);
  EXPECT_GT(std::fabs(frequency(edge, 1000, 9600) - 200), 2.0);
}

TEST_F(Player, LoopsRunWithoutClicksAndReleasesFade) {
  // The looped sample is 0.5 s long; held 1.5 s it keeps sounding, and the loop seam adds no jump.
  const std::size_t release_at = 72000;
  const auto out = render(s, 96000, {{0, 0x90, 72, 100}, {release_at, 0x80, 72, 0}});
  EXPECT_GT(peak(out, 60000, 72000), 0.2f);
  float worst = 0;
  for (std::size_t i = 2000; i + 1 < release_at; ++i) worst = std::max(worst, std::fabs(out[i + 1] - out[i]));
  const float slope = float(2 * M_PI * 500 / 48000) * peak(out, 60000, 72000);
  EXPECT_LT(worst, slope * 1.2f);
  EXPECT_NEAR(frequency(out, 30000, 70000), 500, 3);
  // release_ms 60 from the instrument's play values is not taken by the bare device (120 ms
  // default): 60 dB down 120 ms after the note-off, plus the release sample of 0.1 s.
  EXPECT_LT(peak(out, release_at + 12000, release_at + 14000), 0.01f);
  // A note-off fires the release articulation (700 Hz, while the main voice fades).
  s.reset();
  const auto short_note = render(s, 48000, {{0, 0x90, 48, 30}, {9600, 0x80, 48, 0}});
  EXPECT_GT(peak(short_note, 9600 + 2400, 9600 + 4000), 0.0f);
}

TEST_F(Player, KeyswitchesChooseArticulationsWithoutSounding) {
  const auto ks = render(s, 4800, {{0, 0x90, 21, 100}});
  EXPECT_EQ(peak(ks, 0, 4800), 0.0f);
  EXPECT_EQ(s.tap()->bin(2), 1.0f);  // "shot"
  const auto shot = render(s, 9600, {{0, 0x90, 60, 100}});
  EXPECT_NEAR(frequency(shot, 500, 9000), 600, 6);
  // A one-shot plays through after its note-off; a keyswitch note-off does nothing.
  s.reset();
  const auto through = render(s, 9600, {{0, 0x90, 60, 100}, {100, 0x80, 60, 0}, {200, 0x80, 20, 0}});
  EXPECT_GT(peak(through, 6000, 9000), 0.2f);
  EXPECT_EQ(s.tap()->bin(2), 1.0f);
  // Velocity 0 on a keyswitch is a note-off: the articulation stays.
  (void)render(s, 512, {{0, 0x90, 20, 0}});
  EXPECT_EQ(s.tap()->bin(2), 1.0f);
  (void)render(s, 512, {{0, 0x90, 20, 1}});
  EXPECT_EQ(s.tap()->bin(2), 0.0f);
  // The state's articulation chooses without a new load.
  const auto key = s.wanted_key();
  s.set_state(state_of(dir, "Shot"));
  EXPECT_EQ(s.wanted_key(), key);
  (void)render(s, 512, {});
  EXPECT_EQ(s.tap()->bin(2), 1.0f);
  EXPECT_EQ(s.tap()->bin(0), 1.0f);
}

// A ".." after a linked folder names the link's parent, another folder: that one loads.
TEST_F(Player, StateFoldersCompareNameByName) {
  const auto key = s.wanted_key();
  const fs::path far = root.path() / "far" / "sub";
  fs::create_directories(far);
  (void)write_test_instrument(far.parent_path());
  fs::create_directory_symlink(far, root.path() / "link");
  s.set_state(state_of(root.path() / "link" / ".." / dir.filename()));
  EXPECT_NE(s.wanted_key(), key);
  EXPECT_TRUE(s.wait_loaded(20));
  (void)render(s, 512, {});
  EXPECT_EQ(s.tap()->bin(0), 1.0f);
}

TEST_F(Player, ControllersBendLevelAndTone) {
  const auto bent = render(s, 9600, {{0, 0xE0, 0, 127}, {0, 0x90, 48, 30}});
  EXPECT_NEAR(frequency(bent, 1000, 9600), 200 * std::pow(2.0, 2 * 8191.0 / 8192 / 12), 3);
  s.reset();
  (void)render(s, 512, {{0, 0xE0, 0, 64}});
  // All sound off silences within 5 ms; all notes off releases sustaining voices.
  const auto off = render(s, 9600, {{0, 0x90, 48, 30}, {4800, 0xB0, 120, 0}});
  EXPECT_EQ(peak(off, 4800 + 241, 9600), 0.0f);
  // All notes off releases the sustained note (here 200 Hz) and lets the one-shot (600 Hz) play on.
  s.reset();
  const auto mixed = render(
      s, 9600,
      {{0, 0x90, 21, 100}, {0, 0x90, 60, 100}, {1, 0x90, 20, 100}, {2, 0x90, 48, 30}, {1000, 0xB0, 123, 0}});
  EXPECT_NEAR(frequency(mixed, 7200, 9400), 600, 6);
  EXPECT_GT(peak(mixed, 7200, 9400), 0.1f);
  // Repeating a key fades its previous voice within 25 ms.
  s.reset();
  const auto again = render(s, 9600, {{0, 0x90, 48, 30}, {4800, 0x90, 48, 30}});
  EXPECT_EQ(s.tap()->bin(1), 1.0f);
  EXPECT_LT(peak(again, 4800 + 1300, 9600), 0.35f);  // one voice of velocity 30 alone
  s.reset();
  const auto quiet = render(s, 9600, {{0, 0x90, 48, 30}});
  s.reset();
  s.set_params({{"level_db", -6}});
  // The held output peak starts again from 0 once a reader has taken it.
  EXPECT_GE(s.tap()->take_bin(3), peak(quiet, 0, 9600));
  std::vector<float> lower_right;
  const auto lower = render(s, 9600, {{0, 0x90, 48, 30}}, 512, &lower_right);
  EXPECT_EQ(s.tap()->bin(3), std::max(peak(lower, 0, 9600), peak(lower_right, 0, 9600)));
  EXPECT_NEAR(peak(lower, 2000, 9600) / peak(quiet, 2000, 9600), std::pow(10.0, -6 / 20.0), 0.01);
}

TEST_F(Player, RendersWithoutAllocatingAndSharesLoads) {
  std::vector<float> l(512), r(512);
  std::vector<dsp::MidiEvent> events;
  events.reserve(8);
  test::AllocScope scope;
  for (int b = 0; b < 400; ++b) {
    events.clear();
    if (b % 5 == 0) events.push_back({std::uint32_t(b % 512), {0x90, std::uint8_t(40 + b % 40), 100}, 3});
    if (b % 7 == 0) events.push_back({300, {0x80, std::uint8_t(40 + (b - 7) % 40), 0}, 3});
    if (b == 200) events.push_back({0, {0x90, 21, 100}, 3});
    dsp::BlockCtx ctx;
    ctx.events = events;
    s.process(l, r, ctx);
  }
  EXPECT_EQ(scope.count(), 0u);

  Sampler other;
  other.prepare(48000, 512);
  other.set_state(state_of(dir));
  EXPECT_TRUE(other.wait_loaded(20));
  EXPECT_EQ(other.wanted_key(), s.wanted_key());
  Sampler slower;
  slower.prepare(44100, 512);
  slower.set_state(state_of(dir));
  EXPECT_NE(slower.wanted_key(), s.wanted_key());
  slower.prepare(44100.3f, 512);
  const auto key = slower.wanted_key();
  EXPECT_TRUE(slower.wait_loaded(20));
  EXPECT_EQ(slower.wanted_key(), key);
  bool shared = false;
  for (const auto& row : dsp::sampled::load::report())
    if (row.name == "Test Keys" && row.users >= 2) shared = true;
  EXPECT_TRUE(shared);
}

TEST(SampledPlayer, WithoutInstrumentItIsSilentAndTheRegistryMakesIt) {
  auto device = dsp::create("sampled");
  ASSERT_TRUE(device);
  device->prepare(48000, 256);
  device->set_state(R"({"id":"no-such-instrument-anywhere"})");
  std::vector<float> l(256, 1.0f), r(256, 1.0f);
  const dsp::MidiEvent on{0, {0x90, 60, 100}, 3};
  dsp::BlockCtx ctx;
  ctx.events = std::span(&on, 1);
  device->process(l, r, ctx);
  EXPECT_EQ(peak(l, 0, 256), 0.0f);
  EXPECT_EQ(device->tap()->bin(0), 0.0f);
}

TEST(SampledPlayer, FixtureBassPlaysOnStrings) {
  test_support::TempDir root("sampled-fixture");
  auto written = dsp::sampled::fixture::write_bass(root.path());
  ASSERT_TRUE(written.ok()) << written.error();
  const auto m = dsp::sampled::format::Manifest::read(*written);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_TRUE(m->problems(*written).empty());
  EXPECT_EQ(m->range[1], 63);
  const auto& finger = m->articulations[0];
  std::vector<std::array<std::uint8_t, 2>> e_keys;
  for (const auto& z : finger.zones)
    if (z.position->string == 0) e_keys.push_back(*z.keys);
  EXPECT_EQ(e_keys, (std::vector<std::array<std::uint8_t, 2>>{{28, 30}, {31, 35}, {36, 40}, {41, 48}}));
  EXPECT_EQ(finger.zones[0].layers[0].rr[1].tune_cents, 15);
  const auto again = fs::last_write_time(*written / "instrument.json");
  EXPECT_EQ(*dsp::sampled::fixture::write_bass(root.path()), *written);
  EXPECT_EQ(fs::last_write_time(*written / "instrument.json"), again);

  Sampler s;
  s.prepare(48000, 512);
  s.set_state(state_of(*written));
  ASSERT_TRUE(s.wait_loaded(30));
  // Hold D (38) then hammer E (40) on the same string, then let go: the tap shows the string.
  const auto out = render(s, 48000, {{0, 0x90, 38, 100}, {9600, 0x90, 40, 100}, {24000, 0x80, 40, 0}});
  EXPECT_GT(peak(out, 0, 9600), 0.05f);
  EXPECT_GT(peak(out, 9700, 20000), 0.05f);
  (void)render(s, 512, {});
  EXPECT_GT(s.tap()->bin(1), 0.0f);

  // Legato on one string: holding D (38) and pressing E (40) plays the recorded hammer-on
  // (articulation 3); letting E go pulls off back to D (articulation 4); letting D go fires
  // the string release (articulation 5, a voice of no key, so the newest played voice stays).
  s.reset();
  std::uint64_t t = 100000;
  auto step = [&](std::uint8_t status, std::uint8_t note) {
    (void)render(s, 4800, {{0, status, note, 100}}, 512, nullptr, t);
    t += 4800;
  };
  step(0x90, 38);
  EXPECT_EQ(s.tap()->bin(24), 0.0f);
  step(0x90, 40);
  EXPECT_EQ(s.tap()->bin(24), 3.0f);
  step(0x80, 40);
  EXPECT_EQ(s.tap()->bin(24), 4.0f);
  const float events = s.tap()->bin(28);
  step(0x80, 38);
  EXPECT_EQ(s.tap()->bin(28), events);

  // String choice, shown on the tap as 1 + fret per string: the open A string beats the E
  // string at fret 5; chan_strings puts MIDI channel 1 on the highest string.
  struct Case {
    std::uint8_t status, note;
    std::size_t string;
    float fret_plus_one;
  };
  for (const Case& c : {Case{0x90, 33, 1, 1}, Case{0x90, 45, 3, 3}, Case{0x93, 38, 0, 11}}) {
    s.reset();
    s.set_params({{"chan_strings", c.status == 0x93 ? 1.0 : 0.0}});
    (void)render(s, 2048, {{0, 0xB0, 120, 0}, {600, c.status, c.note, 100}});
    EXPECT_EQ(s.tap()->bin(8 + c.string), c.fret_plus_one) << int(c.note);
  }
}

TEST(SampledFixture, PluckAndNoiseEdges) {
  const auto silent = dsp::sampled::fixture::pluck(false, 1, 140, 0, 0.1f, 0.5f, 0.5f);
  EXPECT_EQ(peak(silent, 0, silent.size()), 0.0f);
  const auto burst = dsp::sampled::fixture::pluck(true, 1, 140, 0, 0.1f, 0.5f, 0.5f);
  EXPECT_NEAR(peak(burst, 0, burst.size()), 0.5f, 1e-4);
  const auto n = dsp::sampled::fixture::noise(0, 0.1f, 1000, 1, 0.05f, 0.3f);
  EXPECT_NEAR(peak(n, 0, n.size()), 0.3f, 1e-4);
  // Lengths are whole samples of the asked time, also where the float time lies just below it.
  EXPECT_EQ(dsp::sampled::fixture::noise(40, 0.12f, 90, 1.2f, 0.03f, 0.12f).size(), 5760u);
  EXPECT_EQ(dsp::sampled::fixture::noise(77, 0.22f, 1600, 3, 0.088f, 0.08f).size(), 10560u);
  EXPECT_EQ(dsp::sampled::fixture::pluck(true, 7, 28, 0, 1.4f, 0.15f, 0.18f).size(), 67200u);
}

TEST(SampledFixture, AmpSamplesFollowTheDiSignal) {
  std::vector<dsp::sampled::fixture::Pending> pending;
  const auto files = dsp::sampled::fixture::write_samples("e1", std::vector<float>(400, 1.0f), pending);
  EXPECT_EQ(files,
            (dsp::sampled::fixture::MicFiles{{"di", "samples/e1-di.flac"}, {"amp", "samples/e1-amp.flac"}}));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].path, "samples/e1-di.flac");
  EXPECT_EQ(pending[1].path, "samples/e1-amp.flac");
  const float top = 0.5f * std::tanh(3.0f);
  EXPECT_NEAR(pending[1].samples[0], top * 0.25022292f, 1e-6);  // a quarter of the way at once
  EXPECT_NEAR(pending[1].samples.back(), top, 1e-5);
  pending.clear();
  (void)dsp::sampled::fixture::write_samples("z", std::vector<float>(64, 0.0f), pending);
  EXPECT_EQ(peak(pending[1].samples, 0, 64), 0.0f);
  const auto entry = dsp::sampled::fixture::sample_of(files, 15);
  EXPECT_EQ(entry.files, (std::map<std::string, std::string>{{"amp", "samples/e1-amp.flac"},
                                                             {"di", "samples/e1-di.flac"}}));
  EXPECT_EQ(entry.tune_cents, 15.0f);
  // A mic named twice keeps its last file.
  EXPECT_EQ(dsp::sampled::fixture::sample_of({{"di", "a.flac"}, {"di", "b.flac"}}, 0).files,
            (std::map<std::string, std::string>{{"di", "b.flac"}}));
}

}  // namespace
