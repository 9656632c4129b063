// The amp-rig device through its public surface: blocks in, audio out. Rig changes (smooth
// or behind the swap fade), broken states, the A/B switch, mono play, chain bypass, latency
// and the realtime rules (no allocation once prepared, a swap included).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/dsp/registry.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/dsp/tonecast/tonecast.h"
#include "engine/dsp/tonecast/units.h"
#include "tests/engine/dsp/tonecast/nam_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using tonecast::Instrument;
using tonecast::Rig;
using tonecast::rig::Tonecast;

std::vector<float> rig_test_tone(std::size_t n, float rate, float freq = 196.0f, float amp = 0.3f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2.0f * float(M_PI) * freq * float(i) / rate);
  return x;
}

struct Stereo {
  std::vector<float> left, right;
};

// Runs both channels through the device in blocks of `block`.
Stereo rig_run(Tonecast& dev, const std::vector<float>& l, const std::vector<float>& r, std::size_t block,
               bool playing = false) {
  Stereo out{l, r};
  dsp::BlockCtx ctx;
  ctx.playing = playing;
  for (std::size_t at = 0; at < l.size(); at += block) {
    const std::size_t n = std::min(block, l.size() - at);
    dev.process(std::span<float>(out.left.data() + at, n), std::span<float>(out.right.data() + at, n), ctx);
  }
  return out;
}

double rig_rms(std::span<const float> x) {
  double s = 0;
  for (const float v : x) s += double(v) * v;
  return std::sqrt(s / double(std::max<std::size_t>(x.size(), 1)));
}

std::unique_ptr<Tonecast> prepared(float rate = 48000, std::uint32_t block = 512) {
  auto dev = std::make_unique<Tonecast>();
  dev->prepare(rate, block);
  return dev;
}

TEST(TonecastDevice, RegistryMakesItAndKnobsClamp) {
  std::unique_ptr<dsp::Processor> made = dsp::create("tonecast");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<Tonecast*>(made.get()), nullptr);
  Tonecast dev;
  EXPECT_TRUE(dev.set_param_real(10, 5));
  EXPECT_TRUE(dev.set_param_real(0, 40));
  EXPECT_EQ(dev.rig().name, "Crunch guitar");
}

TEST(TonecastDevice, PlaysEveryStartingRigAtASaneLevel) {
  const auto x = rig_test_tone(48000, 48000);
  for (const Rig& rig : tonecast::factory()) {
    auto dev = prepared();
    dev->set_state(rig.to_state());
    (void)rig_run(*dev, std::vector<float>(4800), std::vector<float>(4800), 512);
    const Stereo out = rig_run(*dev, x, x, 512);
    for (const float v : out.left) ASSERT_TRUE(std::isfinite(v)) << rig.name;
    const double db = 20 * std::log10(rig_rms(std::span(out.left).subspan(24000)) / rig_rms(x));
    EXPECT_LT(std::fabs(db), 24) << rig.name << " " << db;
  }
}

TEST(TonecastDevice, LightChangesSmoothAndOthersSwapBehindTheFade) {
  auto dev = prepared();
  Rig rig = Rig::starter(Instrument::guitar, "crunch");
  dev->set_state(rig.to_state());
  const auto x = rig_test_tone(4800, 48000);
  (void)rig_run(*dev, x, x, 480);
  EXPECT_FALSE(dev->swap_pending());

  // The same text again: nothing to do.
  dev->set_state(rig.to_state());
  EXPECT_FALSE(dev->swap_pending());

  // Only the gain: applied at once, smoothed, no fade.
  rig.gain_db = 36;
  dev->set_state(rig.to_state());
  EXPECT_FALSE(dev->swap_pending());
  EXPECT_EQ(dev->rig().gain_db, 36);
  (void)rig_run(*dev, x, x, 480);
  EXPECT_EQ(dev->gate(), 1.0f);

  // A new voicing: built now, swapped in once the output has faded out over 6 ms (288 samples).
  rig.voicing = "high_gain";
  dev->set_state(rig.to_state());
  EXPECT_TRUE(dev->swap_pending());
  EXPECT_EQ(dev->rig().voicing, "crunch");
  std::vector<float> l(200, 0.3f), r(200, 0.3f);
  (void)rig_run(*dev, l, r, 200);
  EXPECT_TRUE(dev->swap_pending());
  EXPECT_NEAR(dev->gate(), 1.0f - 200.0f / 288.0f, 1e-3);
  (void)rig_run(*dev, l, r, 200);
  EXPECT_FALSE(dev->swap_pending());
  EXPECT_EQ(dev->rig().voicing, "high_gain");
  EXPECT_EQ(dev->gate(), 0.0f);
  std::vector<float> l2(288, 0.3f), r2(288, 0.3f);
  (void)rig_run(*dev, l2, r2, 288);
  EXPECT_NEAR(dev->gate(), 1.0f, 1e-5);
}

// The engine prepares a new device before it gives it its state: that first rig is installed
// at once, so a render from a new device (every export) equals one from a device that has
// played and been reset, from the first sample on.
TEST(TonecastDevice, ANewDevicesFirstRigPlaysFromTheFirstSample) {
  const auto x = rig_test_tone(2048, 48000);
  for (const Rig& rig :
       {Rig::starter(Instrument::guitar, "high_gain"), Rig::starter(Instrument::bass, "grit")}) {
    SCOPED_TRACE(rig.name);
    auto fresh = prepared();
    fresh->set_state(rig.to_state());
    EXPECT_FALSE(fresh->swap_pending());
    EXPECT_EQ(fresh->rig().name, rig.name);
    fresh->reset();
    const Stereo first = rig_run(*fresh, x, x, 512);

    auto settled = prepared();
    settled->set_state(rig.to_state());
    (void)rig_run(*settled, std::vector<float>(4800), std::vector<float>(4800), 512);
    settled->reset();
    const Stereo again = rig_run(*settled, x, x, 512);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(first.left[i], again.left[i], 1e-6) << i;
      ASSERT_NEAR(first.right[i], again.right[i], 1e-6) << i;
    }
    EXPECT_EQ(fresh->gate(), 1.0f);
  }
}

TEST(TonecastDevice, BrokenStatesPlayTheCrunchRig) {
  for (const std::string& text : {std::string("not json"), std::string("{\"format\":1}"), std::string("[]"),
                                  Rig::starter(Instrument::bass, "grit").to_state().substr(0, 40)}) {
    auto dev = prepared();
    dev->set_state(Rig::starter(Instrument::bass, "grit").to_state());
    (void)rig_run(*dev, std::vector<float>(600), std::vector<float>(600), 600);
    dev->set_state(text);
    (void)rig_run(*dev, std::vector<float>(600), std::vector<float>(600), 600);
    EXPECT_EQ(dev->rig().name, "Crunch guitar") << text;
  }
}

TEST(TonecastDevice, CapturesThatDoNotBuildLeaveThePlainChannels) {
  Rig rig = Rig::from_nam(tonecast::nam::Capture{}, Instrument::guitar, false);
  rig.nam->architecture = "Linear";
  rig.nam->config = R"({"receptive_field":4,"bias":false})";
  for (const std::string& weights : {std::string(""), std::string("AAD")}) {
    rig.nam->weights = weights;
    auto dev = prepared();
    dev->set_state(rig.to_state());
    const auto x = rig_test_tone(4800, 48000);
    const Stereo out = rig_run(*dev, x, x, 480);
    EXPECT_FALSE(dev->has_player());
    for (const float v : out.left) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(TonecastDevice, ChainUnitsSwitchPerBlock) {
  Rig rig = Rig::starter(Instrument::guitar, "clean");
  rig.chain.post.push_back({1, "graphic_eq", true, {{"low", -12}, {"mid", -12}, {"high", -12}}});
  rig.chain.pre.push_back({2, "delay", true, {}});  // an alias is no kind: passes unchanged
  auto dev = prepared();
  dev->set_state(rig.to_state());
  const auto x = rig_test_tone(9600, 48000, 800);
  const Stereo a = rig_run(*dev, x, x, 480);
  const double with_eq = rig_rms(std::span(a.left).subspan(4800));
  rig.chain.post[0].on = false;
  dev->set_state(rig.to_state());
  EXPECT_FALSE(dev->swap_pending());
  const Stereo b = rig_run(*dev, x, x, 480);
  const double without = rig_rms(std::span(b.left).subspan(4800));
  EXPECT_GT(20 * std::log10(without / with_eq), 9);
}

TEST(TonecastDevice, IdenticalSidesPlayAsOneAfterASecond) {
  auto dev = prepared(48000, 128);
  const auto x = rig_test_tone(128, 48000);
  dsp::BlockCtx ctx;
  int switched_at = -1;
  for (int b = 0; b < 376; ++b) {
    std::vector<float> l = x, r = x;
    dev->process(l, r, ctx);
    if (dev->mono() && switched_at < 0) switched_at = b;
    ASSERT_EQ(l, r);
  }
  // The run passes 48000 samples in block 375 (376 blocks of 128 = 48128).
  EXPECT_EQ(switched_at, 375);
  // A differing block starts the right side from the left one's state: equal inputs on both
  // sides but for one sample give outputs that agree elsewhere.
  std::vector<float> l = x, r = x;
  r[127] += 0.01f;
  dev->process(l, r, ctx);
  EXPECT_FALSE(dev->mono());
  for (std::size_t i = 0; i < 120; ++i) ASSERT_NEAR(l[i], r[i], 1e-6) << i;
}

TEST(TonecastDevice, ABPlaysTheTargetAtMatchedLoudness) {
  std::vector<float> section(100, 0.5f);
  auto targets = std::make_shared<tonecast::rig::Targets>();
  targets->target_put("ab_test_section", section);
  Rig rig = Rig::starter(Instrument::guitar, "clean");
  rig.target = "ab_test_section";
  auto dev = prepared();
  EXPECT_TRUE(dev->install_prebuilt(tonecast::rig::TargetsOffer(targets)));
  dev->set_state(rig.to_state());
  // Three seconds of the rig settle its running loudness; then a block longer than the 20 ms
  // switch leaves only the section: a loop of 100 samples whose ends fade over 25 samples (a
  // quarter of it), at the rig's loudness.
  const auto x = rig_test_tone(3 * 48000, 48000);
  const Stereo plain = rig_run(*dev, x, x, 2048);
  dev->set_param_real(9, 1);
  const auto y = rig_test_tone(4096, 48000);
  const Stereo ab = rig_run(*dev, y, y, 2048);
  EXPECT_EQ(ab.left, ab.right);
  const std::span<const float> loop = std::span<const float>(ab.left).subspan(2100, 100);
  for (std::size_t pos = 0; pos < 100; ++pos) {
    const float edge = std::min(float(std::min(pos, 99 - pos)) / 25.0f, 1.0f);
    EXPECT_NEAR(loop[pos], loop[50] * edge, 1e-6) << pos;
  }
  const double level = rig_rms(std::span(plain.left).subspan(2 * 48000));
  EXPECT_NEAR(loop[50], level, 0.2 * level);

  // No section: the switch only fades the mix out, the rig stays audible.
  Rig lonely = Rig::starter(Instrument::guitar, "clean");
  lonely.target = "missing_section";
  auto other = prepared();
  other->set_state(lonely.to_state());
  other->set_param_real(9, 1);
  EXPECT_GT(rig_rms(rig_run(*other, x, x, 480).left), 0.01);
}

TEST(TonecastDevice, AllocatesNothingOncePreparedSwapsIncluded) {
  auto dev = prepared(44100, 256);
  Rig rig = Rig::preset(tonecast::chain::presets()[3]);
  dev->set_state(rig.to_state());
  const auto x = rig_test_tone(256, 44100);
  std::vector<float> l = x, r = x;
  dsp::BlockCtx ctx;
  dev->process(l, r, ctx);
  rig.voicing = "fuzz";
  dev->set_state(rig.to_state());
  test::AllocScope scope;
  for (int b = 0; b < 400; ++b) {
    l = x;
    r = x;
    for (float& v : r) v *= 0.9f;
    ctx.playing = b > 10;
    dev->process(std::span(l).first(1 + b % 256), std::span(r).first(1 + b % 256), ctx);
    dev->set_param_real(std::uint32_t(b % 9), 0.5);
  }
  EXPECT_EQ(dev->rig().voicing, "fuzz");
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace

namespace {

TEST(TonecastUnits, DriveSidesStayIndependentWhenOneServesBoth) {
  // The right side equals the left until block 3, then parts from it.
  std::vector<float> l = rig_test_tone(2048, 48000, 220, 0.5f), r = l;
  for (std::size_t i = 3 * 256 + 10; i < r.size(); ++i) r[i] *= -0.7f;
  for (const bool fuzz : {false, true}) {
    SCOPED_TRACE(fuzz);
    tonecast::chain::Drive both(fuzz), lefts(fuzz), rights(fuzz);
    for (tonecast::chain::Drive* d : {&both, &lefts, &rights}) {
      d->prepare(48000, 256);
      d->set_params(dsp::ParamMap{{"drive", 7}, {"fuzz", 7}, {"tone", 3}});
    }
    std::vector<float> bl = l, br = r, ll = l, ll2 = l, rr = r, rr2 = r;
    dsp::BlockCtx ctx;
    for (std::size_t at = 0; at < l.size(); at += 256) {
      both.process(std::span(bl).subspan(at, 256), std::span(br).subspan(at, 256), ctx);
      lefts.process(std::span(ll).subspan(at, 256), std::span(ll2).subspan(at, 256), ctx);
      rights.process(std::span(rr).subspan(at, 256), std::span(rr2).subspan(at, 256), ctx);
    }
    EXPECT_EQ(bl, ll);
    EXPECT_EQ(br, rr);
  }
}

TEST(TonecastUnits, SlotsGiveTheirUnitTypeAndParameters) {
  using tonecast::chain::Slot;
  struct Case {
    Slot slot;
    std::string type;
    std::vector<std::pair<std::string, double>> want;  // a subset of the parameters
  };
  const Case cases[] = {
      {{1, "squeeze", true, {{"sustain", 10}, {"level", 0}}},
       "compressor",
       {{"threshold_db", -40}, {"ratio", 8}, {"makeup_db", 14}, {"release_ms", 180}, {"mix", 1}}},
      {{1, "squeeze", true, {{"sustain", 0}, {"level", 3}}},
       "compressor",
       {{"threshold_db", -4}, {"ratio", 4}, {"makeup_db", 3}}},
      {{2, "echo", true, {{"feedback", 50}, {"mix", 40}}},
       "delay",
       {{"feedback", 0.5}, {"mix", 0.4}, {"low_cut", 120}, {"high_cut", 5500}, {"style", 1}}},
      {{3, "hall", true, {{"size", 50}}}, "reverb", {{"size", 0.5}, {"algo", 2}, {"predelay_ms", 18}}},
      {{4, "chorus", true, {{"depth", 50}}}, "chorus", {{"depth_ms", 3}, {"delay_ms", 9}}},
      {{5, "fuzz", true, {{"fuzz", 7}}}, "fuzz", {{"fuzz", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot.kind);
    const auto [type, params] = c.slot.engine();
    EXPECT_EQ(type, c.type);
    for (const auto& [name, value] : c.want) {
      ASSERT_TRUE(params.contains(name)) << name;
      EXPECT_NEAR(params.at(name), value, 1e-9) << name;
    }
    EXPECT_NE(c.slot.make(), nullptr);
  }
  // Only the keys themselves play: an alias or another case is no kind.
  for (const char* kind : {"delay", "Overdrive", "comp", ""}) {
    const Slot s{9, kind, true, {}};
    const auto [type, params] = s.engine();
    EXPECT_TRUE(type.empty()) << kind;
    EXPECT_TRUE(params.empty()) << kind;
    EXPECT_EQ(s.make(), nullptr) << kind;
  }
}

TEST(TonecastUnits, DriveGainRampsAcrossTheNextBlock) {
  // The same drive change heard through a ramp from the old gain and straight from a unit
  // that already had the new gain: the ramp starts near the old level and ends at the new.
  const std::size_t n = 512;
  const std::vector<float> silence(n, 0.0f), tone = rig_test_tone(n, 48000, 2000, 0.02f);
  dsp::BlockCtx ctx;
  tonecast::chain::Drive ramp(false), jump(false);
  ramp.prepare(48000, n);
  jump.prepare(48000, n);
  ramp.set_params(dsp::ParamMap{{"drive", 0}});
  jump.set_params(dsp::ParamMap{{"drive", 10}});
  for (tonecast::chain::Drive* d : {&ramp, &jump}) {
    std::vector<float> l = silence, r = silence;
    d->process(l, r, ctx);
  }
  ramp.set_params(dsp::ParamMap{{"drive", 10}});
  std::vector<float> rl = tone, rr = tone, jl = tone, jr = tone;
  ramp.process(rl, rr, ctx);
  jump.process(jl, jr, ctx);
  const std::size_t w = 48;
  const double early_ramp = rig_rms(std::span(rl).first(w)), early_jump = rig_rms(std::span(jl).first(w));
  const double late_ramp = rig_rms(std::span(rl).last(w)), late_jump = rig_rms(std::span(jl).last(w));
  EXPECT_LT(early_ramp * 3, early_jump);
  EXPECT_NEAR(late_ramp / late_jump, 1.0, 0.1);
}

}  // namespace

namespace {

TEST(TonecastDevice, ACaptureWithWeightsBeyondFloatsStaysFinite) {
  // 1e39 is no 32-bit float: the weight reads as infinity and the network's sums as NaN.
  const std::string text = R"({"architecture":"Linear","config":{"receptive_field":2,"bias":false},)"
                           R"("weights":[1e39,1]})";
  const auto capture = tonecast::nam::Capture::parse(text, "huge.nam");
  ASSERT_TRUE(capture) << capture.error();
  const Rig rig = Rig::from_nam(*capture, Instrument::guitar, std::nullopt);
  EXPECT_EQ(rig.level_db, 0);
  auto dev = prepared();
  dev->set_state(rig.to_state());
  const auto x = rig_test_tone(9600, 48000);
  const Stereo out = rig_run(*dev, x, x, 480);
  for (const float v : out.left) ASSERT_TRUE(std::isfinite(v));
}

// A capture whose output bias leaves a constant at rest (a Linear with a bias, a WaveNet with a
// head bias): the rig plays silence as silence before, between and after the notes, and the notes
// themselves still sound.
TEST(TonecastDevice, SilenceInIsSilenceOutWhateverTheCapturesBias) {
  const std::string linear = R"({"architecture":"Linear","config":{"receptive_field":3,"bias":true},)"
                             R"("weights":[0.2,0.3,0.5,0.004]})";
  const nlohmann::json layers = {nam_test::wavenet_array(1, 3, 1, 3, {1, 2, 4}, false, true)};
  std::vector<float> w = nam_test::random_weights(nam_test::wavenet_weight_count(layers), 0.4f);
  w.back() = 0.5f;  // the head scale
  const std::string wavenet = nam_test::file_text("WaveNet", {{"layers", layers}, {"head", nullptr}}, w);
  for (const std::string& text : {linear, wavenet}) {
    const auto capture = tonecast::nam::Capture::parse(text, "biased.nam");
    ASSERT_TRUE(capture) << capture.error();
    auto dev = prepared();
    dev->set_state(Rig::from_nam(*capture, Instrument::guitar, std::nullopt).to_state());
    std::vector<float> x(48000 * 3, 0.0f);
    const auto tone = rig_test_tone(48000, 48000);
    std::copy(tone.begin(), tone.end(), x.begin() + 48000);
    const Stereo out = rig_run(*dev, x, x, 64, true);
    ASSERT_TRUE(dev->has_player());
    const std::span<const float> left(out.left);
    EXPECT_LT(rig_rms(left.subspan(0, 48000)), 1e-7) << text.substr(0, 40);
    EXPECT_LT(rig_rms(left.subspan(48000 * 5 / 2)), 1e-6) << text.substr(0, 40);
    EXPECT_GT(rig_rms(left.subspan(48000, 48000)), 1e-3) << text.substr(0, 40);
  }
}

}  // namespace
