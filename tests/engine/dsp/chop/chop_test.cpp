// The Chop device: set-up from its state and parameters, the source cache, the words of its
// choice parameters, and playback rendered through process() in every keymap and play mode.

#include "engine/dsp/chop/chop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/dsp/chop/enum_value.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/media/wav_writer.h"
#include "engine/model/chop_state.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/rate.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using dsp::chop::engine::Chop;
using test_support::k_rate;
constexpr double k_tone = 300;  // Hz of every region of the test source

test_support::TempDir& dir() {
  static test_support::TempDir d("tembrix-chop");
  return d;
}

// 0.25 s regions of a 300 Hz sine, region k at amplitude 0.1 (k + 1), at `rate`.
std::string chop_source(const std::string& name, double rate = k_rate, double seconds = 1) {
  const fs::path p = dir() / name;
  if (fs::exists(p)) return p.string();
  std::vector<float> x(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double amp = 0.1 * static_cast<double>(i / static_cast<std::size_t>(rate / 4) % 4 + 1);
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * k_tone * static_cast<double>(i) / rate));
  }
  const std::span<const float> ch[] = {x};
  EXPECT_TRUE(media::write_wav(p, ch, 24, rate).ok());
  return p.string();
}

std::string chop_state_text(const std::string& path, std::size_t cuts = 4,
                            std::optional<float> pitch = 62.3f) {
  dsp::chop::State s;
  s.source = path;
  for (std::size_t k = 0; k < cuts; ++k) {
    dsp::chop::Slice c;
    c.s = 0.25 * static_cast<double>(k % 4);
    c.e = c.s + 0.25;
    if (k == 0) c.pitch = pitch;
    s.slices.push_back(c);
  }
  return dsp::chop::State::encode(s);
}

// A Chop prepared offline on the test source, with only the compressor off and no spread,
// so the output is 0.708 x envelope x gains x the source.
std::unique_ptr<Chop> make_chop(dsp::ParamMap params = {},
                                const std::string& state = chop_state_text(chop_source("a.wav"))) {
  auto c = std::make_unique<Chop>();
  c->prepare(k_rate, 4096);
  c->set_offline(true);
  c->set_state(state);
  params.insert({"comp", 0});
  params.insert({"width", 0});
  params.insert({"velocity", 0});
  c->set_params(params);
  return c;
}

struct ChopOut {
  std::vector<float> left, right;
};

dsp::MidiEvent chop_ev(std::uint32_t at, std::uint8_t status, std::uint8_t note, std::uint8_t vel = 100) {
  return {at, {status, note, vel}, 3};
}

// Renders `frames` frames in blocks of `block` with the events at absolute frames, from song
// position `song` on.
ChopOut chop_play(Chop& c, std::size_t frames, std::vector<dsp::MidiEvent> events, std::size_t block = 512,
                  double bpm = 120, std::uint64_t song = 0) {
  ChopOut o{std::vector<float>(frames), std::vector<float>(frames)};
  std::vector<dsp::MidiEvent> in;
  std::size_t next = 0;
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    in.clear();
    for (; next < events.size() && events[next].offset < at + n; ++next) {
      dsp::MidiEvent e = events[next];
      e.offset -= static_cast<std::uint32_t>(at);
      in.push_back(e);
    }
    dsp::BlockCtx ctx;
    ctx.events = in;
    ctx.bpm = bpm;
    ctx.position = song + at;
    ctx.playing = true;
    c.process(std::span<float>(o.left.data() + at, n), std::span<float>(o.right.data() + at, n), ctx);
  }
  return o;
}

float chop_peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

// The frequency of a stretch from its rising zero crossings.
double chop_frequency(const std::vector<float>& x, std::size_t from, std::size_t to) {
  std::vector<std::size_t> ups;
  for (std::size_t i = from + 1; i < to; ++i)
    if (x[i - 1] <= 0 && x[i] > 0) ups.push_back(i);
  if (ups.size() < 2) return 0;
  return k_rate * static_cast<double>(ups.size() - 1) / static_cast<double>(ups.back() - ups.front());
}

TEST(ChopWords, ChoiceTexts) {
  struct Case {
    std::string_view name, text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"play", " Trigger ", 1},
      {"play", "\tloop\n", 2},
      {"play", "one\tshot", std::nullopt},  // only the ends are trimmed of tabs and line breaks
      {"play", "One-Shot", 1},
      {"play", "ONESHOT", 1},
      {"stutter", "0", 0},
      {"stutter", "1/16 T", 5},
      {"keymap", "melody", 2},
      {"keymap", "drums", std::nullopt},
      {"filter", "BP", 3},
      {"wobble_rate", "1/4t", 5},
      {"level_db", "loud", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dsp::chop::enum_value(c.name, c.text), c.value) << c.name << " " << c.text;
}

TEST(ChopSetUp, KeymapsResolveNotesToCutsAndOffsets) {
  struct Case {
    double keymap, lock;
    std::uint8_t note;
    std::optional<std::size_t> cut;
    double offset;
    bool pad;
  };
  const Case cases[] = {
      {0, 1, 36, 0, 62.0 - 62.3, true},   {0, 1, 60, 0, 60 - 62.3, false},
      {0, 1, 35, std::nullopt, 0, false}, {0, 1, 39, 3, 0, true},
      {0, 1, 40, std::nullopt, 0, true},  {1, 1, 38, 2, 0, true},
      {1, 1, 72, std::nullopt, 0, true},  {2, 1, 48, 0, 48 - 62.3, false},
      {2, 0, 48, 0, 48 - 60, false},
  };
  for (const Case& c : cases) {
    auto d = make_chop({{"keymap", c.keymap}, {"pitch_lock", c.lock}});
    const auto r = d->resolve_note(c.note);
    SCOPED_TRACE(std::to_string(c.keymap) + " note " + std::to_string(c.note));
    ASSERT_EQ(r.has_value(), c.cut.has_value());
    if (!r) continue;
    EXPECT_EQ(r->cut, *c.cut);
    EXPECT_NEAR(r->offset, c.offset, 1e-4);
    EXPECT_EQ(r->pad, c.pad);
  }
}

TEST(ChopSetUp, StateAndParameters) {
  auto d = make_chop({{"slice", 2.5}}, chop_state_text(chop_source("a.wav"), 60));
  EXPECT_EQ(d->cuts_in_use(), 48u);
  EXPECT_EQ(d->tap()->bin(6), 48.0f);
  EXPECT_EQ(d->selected(), 3u);
  EXPECT_DOUBLE_EQ(d->cut(1).start, 0.25 * k_rate);
  d->set_state("not json");
  EXPECT_EQ(d->cuts_in_use(), 0u);
  EXPECT_FALSE(d->holds_source());
}

TEST(ChopSetUp, SourcesAreSharedAndTheCacheKeepsTwelve) {
  auto a = make_chop();
  auto b = make_chop();
  const auto shared = dsp::chop::engine::cached_source(chop_source("a.wav"));
  ASSERT_NE(shared, nullptr);
  EXPECT_GE(shared.use_count(), 3);  // the cache and both devices
  std::vector<std::string> paths;
  for (int i = 0; i < 13; ++i) {
    paths.push_back(chop_source("cache" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(dsp::chop::engine::load_source(paths.back()));
  }
  EXPECT_EQ(dsp::chop::engine::cached_source(paths.front()), nullptr);
  EXPECT_NE(dsp::chop::engine::cached_source(paths.back()), nullptr);
  EXPECT_NE(dsp::chop::engine::cached_source(chop_source("a.wav")), nullptr);  // held: stays
}

TEST(ChopSetUp, OnlyTheLatestLoaderThreadsSourcePlays) {
  // The first file takes far longer to decode, so its loader finishes last.
  const std::string first = chop_source("late44.wav", 44100, 60), second = chop_source("late48.wav", 48000);
  Chop d;
  d.prepare(k_rate, 512);
  d.set_state(chop_state_text(first));
  d.set_state(chop_state_text(second));
  // Pending until the source arrives (the short second file may already have, on a busy machine).
  EXPECT_TRUE(d.cut(1).start < 0 || dsp::chop::engine::cached_source(second) != nullptr) << d.cut(1).start;
  // Generous bounds: decoding a minute of audio takes seconds on a loaded machine.
  for (int i = 0; i < 3000 && (dsp::chop::engine::cached_source(second) == nullptr || d.tap()->bin(7) != 0);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 3000 && dsp::chop::engine::cached_source(first) == nullptr; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  chop_play(d, 512, {});
  ASSERT_TRUE(d.holds_source());
  EXPECT_DOUBLE_EQ(d.cut(1).start, 0.25 * 48000);
  EXPECT_EQ(d.tap()->bin(0), 1.0f);
}

TEST(ChopSetUp, OverviewColumns) {
  std::vector<float> ramp(10);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = (static_cast<float>(i) - 4.5f) / 10.0f;
  const std::span<const float> ch[] = {ramp};
  const fs::path p = dir() / "ten.wav";
  ASSERT_TRUE(media::write_wav(p, ch, 24, k_rate).ok());
  const auto o = dsp::chop::engine::overview(p.string(), 20);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->columns.size(), 20u);
  EXPECT_NEAR(o->seconds, 10 / k_rate, 1e-9);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(o->columns[2 * k], o->columns[2 * k + 1]) << k;  // each frame shows in two columns
    EXPECT_LE(o->columns[2 * k].first, 0.0f);
    EXPECT_GE(o->columns[2 * k].second, 0.0f);
  }
  EXPECT_NEAR(o->columns[0].first, -0.45f, 1e-3);
  EXPECT_NEAR(o->columns[19].second, 0.45f, 1e-3);
  EXPECT_EQ(dsp::chop::engine::overview((dir() / "missing.wav").string(), 4), std::nullopt);
}

TEST(ChopPlay, PadsPlayTheirCutInTuneAndSelectIt) {
  auto d = make_chop();
  const ChopOut o = chop_play(*d, 9600, {chop_ev(0, 0x90, 37)});
  EXPECT_EQ(d->selected(), 1u);
  EXPECT_NEAR(chop_peak(o.left, 2000, 9000), 0.708 * 0.2, 0.01);
  EXPECT_NEAR(chop_frequency(o.left, 2000, 9000), k_tone, 1.0);
  auto e = make_chop();
  const ChopOut k =
      chop_play(*e, 9600, {chop_ev(0, 0x90, 60 + 12)});  // a key an octave above the cut's sung 62.3
  EXPECT_NEAR(chop_frequency(k.left, 2000, 9000), k_tone * std::exp2((72 - 62.3) / 12.0), 2.0);
}

// The panel turns its record while the play position is 0 or more: a device that has not run a
// block yet plays nothing.
TEST(ChopPlay, PlayPositionOnlyWhileACutSounds) {
  auto d = make_chop();
  EXPECT_EQ(d->tap()->bin(5), -1.0f);
  (void)chop_play(*d, 9600, {chop_ev(0, 0x90, 37)});
  EXPECT_GE(d->tap()->bin(5), 0.0f);
}

TEST(ChopPlay, PlayModesOnRelease) {
  // Cut 0 lasts 12000 frames; the key is let go at frame 2400.
  struct Case {
    double mode;
    float after_release, past_the_cut;  // peaks over 6000..9000 and 13000..16000
  };
  const Case cases[] = {{0, 0.0f, 0.0f}, {1, 0.07f, 0.0f}, {2, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    auto d = make_chop({{"play", c.mode}, {"keymap", 1}});
    const ChopOut o = chop_play(*d, 16000, {chop_ev(0, 0x90, 36), chop_ev(2400, 0x80, 36, 0)});
    SCOPED_TRACE(c.mode);
    EXPECT_NEAR(chop_peak(o.left, 6000, 9000), c.after_release, 0.01);
    EXPECT_NEAR(chop_peak(o.left, 13000, 16000), c.past_the_cut, 0.001);
  }
  auto looped = make_chop({{"play", 2}, {"keymap", 1}});
  const ChopOut o = chop_play(*looped, 30000, {chop_ev(0, 0x90, 36)});
  EXPECT_NEAR(chop_peak(o.left, 13000, 23000), 0.708 * 0.1, 0.01);  // held past its end: it repeats
}

TEST(ChopPlay, StutterRetriggersWithAFadeBeforeEach) {
  auto d = make_chop({{"stutter", 2}, {"keymap", 1}});
  const ChopOut o = chop_play(*d, 12000, {chop_ev(0, 0x90, 36)});
  const float mid = chop_peak(o.left, 2500, 3500);
  EXPECT_GT(mid, 0.05f);
  EXPECT_LT(chop_peak(o.left, 5995, 6000), mid * 0.1f);  // 6000 frames: 1/16 at 120 bpm
  EXPECT_GT(chop_peak(o.left, 6400, 7000), mid * 0.9f);
}

TEST(ChopPlay, ReverseFlagsCombine) {
  struct Case {
    bool cut_rev;
    double global;
    bool backwards;
  };
  const Case cases[] = {{false, 0, false}, {true, 0, true}, {false, 1, true}, {true, 1, false}};
  for (const Case& c : cases) {
    dsp::chop::State s = dsp::chop::State::parse(chop_state_text(chop_source("a.wav")));
    s.slices[0].rev = c.cut_rev;
    auto d = make_chop({{"reverse", c.global}, {"keymap", 1}}, dsp::chop::State::encode(s));
    chop_play(*d, 1000, {chop_ev(0, 0x90, 36)});
    const double pos = d->voice(0).pos;
    EXPECT_EQ(pos > 6000, c.backwards) << c.cut_rev << " " << c.global;
  }
}

// Mono legato: a key on the same cut keeps its place and glides; letting it go returns to the
// key still held; a pad moves the one voice to its cut from the start.
TEST(ChopPlay, MonoKeysGlideInPlaceAndPadsRestart) {
  auto d = make_chop({{"mono", 1}, {"glide_ms", 100}});
  chop_play(*d, 2400, {chop_ev(0, 0x90, 60)});
  const double first_target = d->voice(0).target;
  const double before = d->voice(0).pos;
  chop_play(*d, 480, {chop_ev(0, 0x90, 72)});
  EXPECT_EQ(d->voice(0).note, 72);
  EXPECT_GT(d->voice(0).pos, before);  // not restarted
  EXPECT_NEAR(d->voice(0).target, 2 * first_target, 1e-9);
  EXPECT_GT(d->voice(0).speed, first_target);  // on its way up, not there yet
  EXPECT_LT(d->voice(0).speed, d->voice(0).target);
  EXPECT_EQ(d->voice(1).state, 0);
  chop_play(*d, 480, {chop_ev(0, 0x80, 72, 0)});
  EXPECT_EQ(d->voice(0).note, 60);
  EXPECT_EQ(d->voice(0).state, 1);
  EXPECT_NEAR(d->voice(0).target, first_target, 1e-9);
  chop_play(*d, 1, {chop_ev(0, 0x90, 37)});
  EXPECT_EQ(d->voice(0).cut, 1u);
  EXPECT_GE(d->voice(0).pos, d->cut(1).start);  // from its start
  EXPECT_LT(d->voice(0).pos, d->cut(1).start + 2);
  EXPECT_EQ(d->voice(1).state, 0);
  EXPECT_EQ(d->selected(), 1u);
}

TEST(ChopPlay, VoicesSteal) {
  auto d = make_chop({{"keymap", 2}, {"release_ms", 3000}, {"play", 2}});
  std::vector<dsp::MidiEvent> events;
  for (std::uint8_t n = 0; n < 16; ++n) events.push_back(chop_ev(n, 0x90, static_cast<std::uint8_t>(40 + n)));
  events.push_back(chop_ev(20, 0x80, 45, 0));  // voice 5 released
  events.push_back(chop_ev(21, 0x80, 42, 0));  // voice 2 released
  events.push_back(chop_ev(30, 0x90, 70));
  chop_play(*d, 512, events);
  EXPECT_EQ(d->voice(5).note, 45);
  EXPECT_EQ(d->voice(2).note, 70);  // the oldest released voice
  auto e = make_chop({{"keymap", 1}});
  chop_play(*e, 512, {chop_ev(0, 0x90, 36), chop_ev(100, 0x90, 36)});
  EXPECT_EQ(e->voice(0).state, 0);  // cut off within 4 ms (192 frames) by the repeat
  EXPECT_EQ(e->voice(1).state, 1);
}

TEST(ChopPlay, LongBlocksAreSplitAndEventsLandOnTheirFrame) {
  auto d = make_chop({{"keymap", 1}, {"attack_ms", 0}});
  const ChopOut o = chop_play(*d, 10000, {chop_ev(5000, 0x90, 36)}, 10000);
  EXPECT_EQ(chop_peak(o.left, 0, 5000), 0.0f);
  EXPECT_GT(chop_peak(o.left, 5000, 5200), 0.0f);
  EXPECT_GT(chop_peak(o.left, 9000, 10000), 0.0f);
}

// All sound off cuts every voice within 4 ms; all notes off lets them ring out their release.
TEST(ChopPlay, AllSoundOffAndAllNotesOff) {
  struct Case {
    std::uint8_t controller;
    std::uint8_t state_after;  // of the voice 10 ms later
  };
  const Case cases[] = {{120, 0}, {123, 2}};
  for (const Case& c : cases) {
    auto d = make_chop({{"keymap", 1}, {"play", 2}, {"release_ms", 3000}});
    chop_play(*d, 480, {chop_ev(0, 0x90, 36)});
    chop_play(*d, 480, {chop_ev(0, 0xB0, c.controller, 0)});
    EXPECT_EQ(d->voice(0).state, c.state_after) << int(c.controller);
  }
}

// The wobble follows the song position: a passage sounds the same whether the transport
// started at its beginning or long before it.
TEST(ChopChain, WobbleFollowsTheSongPosition) {
  const dsp::ParamMap wobbling = {{"keymap", 1},   {"play", 2},   {"filter", 1},
                                  {"cutoff", 800}, {"wobble", 1}, {"wobble_rate", 0}};
  auto early = make_chop(wobbling);
  chop_play(*early, 12000, {});  // silence from the song's start: a quarter of the cycle in
  const ChopOut a = chop_play(*early, 9600, {chop_ev(0, 0x90, 39)}, 512, 120, 12000);
  auto late = make_chop(wobbling);
  const ChopOut b = chop_play(*late, 9600, {chop_ev(0, 0x90, 39)}, 512, 120, 12000);
  EXPECT_EQ(a.left, b.left);
  auto still = make_chop(wobbling);
  const ChopOut c = chop_play(*still, 9600, {chop_ev(0, 0x90, 39)});
  EXPECT_NE(c.left, b.left);  // another place in the cycle sounds different
}

// Crush 1: each value held for 25 frames, on steps of 1/8.
TEST(ChopChain, CrushHoldsAndQuantises) {
  auto d = make_chop({{"keymap", 1}, {"play", 2}, {"crush", 1}, {"attack_ms", 0}});
  const ChopOut o = chop_play(*d, 4800, {chop_ev(0, 0x90, 39)});
  std::vector<std::size_t> changes;
  for (std::size_t i = 1000; i < 4000; ++i) {
    const double steps = o.left[i] / 0.708 * 8;  // the output level is 0.708
    EXPECT_NEAR(steps, std::round(steps), 1e-3) << i;
    if (o.left[i] != o.left[i - 1]) changes.push_back(i);
  }
  ASSERT_GT(changes.size(), 20u);
  for (std::size_t at : changes) EXPECT_EQ((at - changes.front()) % 25, 0u) << at;
}

TEST(ChopChain, OutputStaysBelowFullScale) {
  auto d = make_chop({{"level_db", 6}, {"keymap", 1}, {"play", 2}});
  const ChopOut o =
      chop_play(*d, 48000, {chop_ev(0, 0x90, 39, 127), chop_ev(0, 0x90, 38, 127), chop_ev(0, 0x90, 37, 127)});
  EXPECT_LT(chop_peak(o.left, 0, o.left.size()), 1.0f);
  EXPECT_GT(chop_peak(o.left, 0, o.left.size()), 0.8f);
}

TEST(ChopRealtime, HammeredPadsAndRecutsAllocateNothing) {
  auto d = make_chop({{"squash", 0.5},
                      {"comp", 0.5},
                      {"delay", 0.5},
                      {"reverb", 0.5},
                      {"filter", 1},
                      {"wobble", 0.5},
                      {"drive", 0.3},
                      {"crush", 0.2},
                      {"stutter", 3},
                      {"play", 2},
                      {"keymap", 1}},
                     chop_state_text(chop_source("a.wav"), 48));
  d->set_offline(false);
  std::vector<float> l(64), r(64);
  std::vector<dsp::MidiEvent> events;
  std::size_t allocations = 0;
  for (int round = 0; round < 20; ++round) {
    d->set_state(
        chop_state_text(chop_source("a.wav"), static_cast<std::size_t>(40 + round % 8)));  // a re-cut
    test::AllocScope scope;
    for (int b = 0; b < 50; ++b) {
      const auto note = static_cast<std::uint8_t>(36 + (b * 7 + round) % 48);
      const dsp::MidiEvent hits[] = {chop_ev(0, 0x90, note),
                                     chop_ev(30, 0x80, static_cast<std::uint8_t>(36 + (b * 5) % 48), 0),
                                     chop_ev(40, 0x90, static_cast<std::uint8_t>(note + 1))};
      dsp::BlockCtx ctx;
      ctx.events = hits;
      ctx.position = static_cast<std::uint64_t>(b) * 64;
      ctx.playing = true;
      d->process(l, r, ctx);
    }
    allocations += scope.count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(d->tap()->bin(2), 0.0f);
}

}  // namespace
