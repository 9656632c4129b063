// Every shipped capture played by the rig device: through the test signal at a sane level,
// the same twice, at another rate through the bridge with the delay it reports, and without
// allocating once prepared.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>

#include "engine/dsp/tonecast/bridge.h"
#include "engine/dsp/tonecast/chan.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/tonecast.h"
#include "engine/media/decode.h"
#include "tests/engine/dsp/tonecast/nam_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fs = std::filesystem;
using tonecast::Instrument;
using tonecast::Rig;
using tonecast::nam::Capture;
using tonecast::rig::Tonecast;

using nam_test::model_folder;
using nam_test::read_text;

double rig_ac_db(std::span<const float> x) { return nam_test::ac_level_db(x); }

// The signal through a fresh device, both sides, in blocks of 64.
std::vector<float> through_device(const Rig& rig, const std::vector<float>& x, float rate) {
  Tonecast dev;
  dev.prepare(rate, 64);
  dev.set_state(rig.to_state());
  std::vector<float> l = x, r = x;
  dsp::BlockCtx ctx;
  for (std::size_t at = 0; at < x.size(); at += 64) {
    const std::size_t n = std::min<std::size_t>(64, x.size() - at);
    dev.process(std::span(l).subspan(at, n), std::span(r).subspan(at, n), ctx);
  }
  EXPECT_EQ(l, r);
  return l;
}

class RigModels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(model_folder(), ec))
      if (e.path().extension() == ".nam") files_.push_back(e.path());
    std::sort(files_.begin(), files_.end());
    if (files_.empty()) GTEST_SKIP() << "no .nam files in " << model_folder();
    const auto input = media::decode(model_folder() / "input.wav");
    ASSERT_TRUE(input) << input.error();
    signal_ = input->channels.front();
  }
  std::vector<fs::path> files_;
  std::vector<float> signal_;
};

TEST_F(RigModels, EveryCaptureThroughTheDevice) {
  const double in_db = rig_ac_db(signal_);
  int played = 0;
  for (const auto& path : files_) {
    const auto capture = Capture::parse(read_text(path), path.string());
    if (!capture) continue;
    const Rig rig = Rig::from_nam(*capture, Instrument::guitar, std::nullopt);
    EXPECT_EQ(rig.voicing, "linear");
    EXPECT_GE(rig.level_db, -36);
    EXPECT_LE(rig.level_db, 36);
    ASSERT_TRUE(Rig::parse(rig.to_state())) << path.filename();
    EXPECT_EQ(*Rig::parse(rig.to_state())->nam, *capture);
    const std::vector<float> out = through_device(rig, signal_, 48000);
    for (const float v : out) ASSERT_TRUE(std::isfinite(v)) << path.filename();
    const double out_db = rig_ac_db(out);
    EXPECT_LE(std::abs(out_db - in_db), 24.0) << path.filename() << ": " << out_db << " against " << in_db;
    EXPECT_EQ(through_device(rig, signal_, 48000), out) << path.filename();
    ++played;
  }
  EXPECT_GE(played, 10);
}

TEST_F(RigModels, AnotherRateGoesThroughTheBridge) {
  for (const char* name : {"wavenet_a1_standard.nam", "lstm.nam"}) {
    const auto capture = Capture::parse(read_text(model_folder() / name), name);
    ASSERT_TRUE(capture) << capture.error();
    const Rig rig = Rig::from_nam(*capture, Instrument::guitar, std::nullopt);
    // The signal as a 44.1 kHz recording (a sine sweep of the same level is enough).
    std::vector<float> x(88200);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = 0.2f * std::sin(2 * float(M_PI) * (110.0f + 300.0f * float(i) / 88200.0f) * float(i) / 44100.0f);
    const std::vector<float> out = through_device(rig, x, 44100);
    for (const float v : out) ASSERT_TRUE(std::isfinite(v)) << name;
    EXPECT_LE(std::abs(rig_ac_db(std::span(out).subspan(22050)) - rig_ac_db(x)), 24.0) << name;
    const std::vector<float> offline = tonecast::rig::render(rig, tonecast::rig::default_knobs(), x, 44100);
    EXPECT_EQ(offline.size(), x.size());
  }
}

TEST(RigBridge, ReportsTheDelayItAdds) {
  // A capture that passes its input unchanged, without cabinet, shows the bridge's delay.
  const std::string text =
      nam_test::file_text("Linear", {{"receptive_field", 4}, {"bias", false}}, {0, 0, 0, 1},
                          {{"sample_rate", 48000}, {"metadata", {{"gear_type", "full_rig"}}}});
  const auto capture = Capture::parse(text, "identity.nam");
  ASSERT_TRUE(capture) << capture.error();
  Rig rig = Rig::from_nam(*capture, Instrument::guitar, false);
  rig.level_db = 0;
  for (const float rate : {48000.0f, 44100.0f, 96000.0f}) {
    Tonecast dev;
    dev.prepare(rate, 128);
    dev.set_state(rig.to_state());
    // A new device's first rig is in place at once, with its latency.
    EXPECT_FALSE(dev.swap_pending());
    const std::uint32_t latency = dev.latency();
    if (rate == 48000.0f) {
      EXPECT_EQ(latency, 0u);
    } else {
      EXPECT_GT(latency, 0u);
    }
    std::vector<float> l(16384, 0.0f);
    // A click late enough for the 15 Hz tight filter to have nothing to remember.
    l[1000] = 1.0f;
    std::vector<float> r = l;
    dsp::BlockCtx ctx;
    test::AllocScope scope;
    for (std::size_t at = 0; at < l.size(); at += 128)
      dev.process(std::span(l).subspan(at, 128), std::span(r).subspan(at, 128), ctx);
    EXPECT_EQ(scope.count(), 0u) << rate;
    EXPECT_TRUE(dev.has_player());
    EXPECT_EQ(dev.latency(), latency);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < l.size(); ++i)
      if (std::fabs(l[i]) > std::fabs(l[peak])) peak = i;
    EXPECT_NEAR(double(peak), 1000.0 + latency, 1.0) << rate;
    // A click is wider than the band both rates share; what comes back is its shared part.
    EXPECT_GT(l[peak], 0.4f) << rate;
    EXPECT_LT(l[peak], 1.1f) << rate;
  }
}

// The rig around a capture: a cabinet only when asked for or when the capture has none, and an
// output level that lifts a quiet capture by at most 36 dB and leaves a silent one alone.
TEST(RigFromNam, CabinetChoiceAndLevelTrim) {
  const auto linear = [](std::string gear, float tap) {
    const std::string text =
        nam_test::file_text("Linear", {{"receptive_field", 4}, {"bias", false}}, {0, 0, 0, tap},
                            {{"sample_rate", 48000}, {"metadata", {{"gear_type", gear}}}});
    const auto capture = Capture::parse(text, "linear.nam");
    EXPECT_TRUE(capture) << capture.error();
    return capture ? *capture : Capture{};
  };
  const std::vector<float> flat(60, 0.0f);
  const std::vector<float> starter = Rig::starter(Instrument::guitar, "clean").cab_db;
  ASSERT_NE(starter, flat);
  struct Case {
    const char* gear;
    std::optional<bool> cab;
    bool with_cabinet;
  };
  for (const Case& c : {Case{"amp_cab", std::nullopt, false}, Case{"amp_cab", true, true},
                        Case{"amp", std::nullopt, true}, Case{"amp", false, false}}) {
    const Capture capture = linear(c.gear, 1.0f);
    const Rig rig = Rig::from_nam(capture, Instrument::guitar, c.cab);
    EXPECT_EQ(rig.cab_db, c.with_cabinet ? starter : flat)
        << c.gear << " " << (c.cab ? (*c.cab ? "yes" : "no") : "unspecified");
    EXPECT_EQ(rig.voicing, "linear");
    EXPECT_EQ(rig.nam, capture);
  }
  EXPECT_EQ(Rig::from_nam(linear("amp_cab", 0.0f), Instrument::guitar, std::nullopt).level_db, 0);
  EXPECT_EQ(Rig::from_nam(linear("amp_cab", 1e-6f), Instrument::guitar, std::nullopt).level_db, 36);
  // A capture that passes the excitation (-24 dB) unchanged is lifted to the rigs' -20 dB.
  EXPECT_NEAR(Rig::from_nam(linear("amp_cab", 1.0f), Instrument::guitar, std::nullopt).level_db, 4.0, 0.1);
}

TEST(RigRender, EmptyAndShortInputsKeepTheirLength) {
  const Rig crunch = Rig::starter(Instrument::guitar, "crunch");
  EXPECT_TRUE(tonecast::rig::render(crunch, tonecast::rig::default_knobs(), {}, 48000).empty());
  const std::vector<float> x(1000, 0.1f);
  EXPECT_EQ(tonecast::rig::render(crunch, tonecast::rig::default_knobs(), x, 48000).size(), 1000u);
  // The stages alone read neither the cabinet nor the level.
  Rig dark = crunch;
  dark.cab_db.assign(60, -60.0f);
  dark.level_db = -20;
  EXPECT_EQ(tonecast::rig::render_pre(dark, x, 48000), tonecast::rig::render_pre(crunch, x, 48000));
}

// Every voicing's stages give the bits recorded for a noise burst at three levels: a faster form
// of the stages must sound the same to the last bit. The whole rig adds the cabinet, whose
// response comes from a transform whose last bits follow the processor's vector codelets, so
// the whole rig is held to its recorded energy and its correlation with the burst within
// -120 dB. The signal is made without the maths library, whose kernels differ between
// processors.
TEST(RigRender, EveryVoicingPlaysItsRecordedBits) {
  std::vector<float> x(12000);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < x.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    x[i] = noise * static_cast<float>(x.size() - i) / static_cast<float>(x.size());
  }
  const auto bits = [](const std::vector<float>& y) {
    std::uint64_t h = 14695981039346656037ull;
    for (const float v : y) {
      h ^= std::bit_cast<std::uint32_t>(v);
      h *= 1099511628211ull;
    }
    return h;
  };
  struct Case {
    Instrument instrument;
    const char* voicing;
    std::uint64_t pre;
    double energy, correlation;  // of the whole rig, summed over the three levels
  };
  const Case cases[] = {
      {Instrument::guitar, "clean", 0xbfa370deea91850eull, 868.251733601, 2.25178211989},
      {Instrument::guitar, "edge", 0x42648a4a534b4d4dull, 274.700607982, 0.994888776199},
      {Instrument::guitar, "crunch", 0xb8e831ccd91801c2ull, 302.471471696, 2.65403661179},
      {Instrument::guitar, "high_gain", 0x2c74628cf83bd20eull, 901.540937038, 5.00172312095},
      {Instrument::guitar, "fuzz", 0x80996c4242b1fc75ull, 569.330798094, 1.85498272805},
      {Instrument::bass, "clean", 0x3f5fe5ac9e0917e1ull, 296.946310895, 6.2138306914},
      {Instrument::bass, "grit", 0xd5839d68aaa24b76ull, 196.555127712, 6.70443862897},
      {Instrument::bass, "driven", 0x3274d84dc872e9ddull, 203.161309152, 6.28566357261},
      {Instrument::guitar, "linear", 0xa4004e7f20e4a0fbull, 163.729517827, 14.2222642138},
  };
  for (const Case& c : cases) {
    const Rig rig = Rig::starter(c.instrument, c.voicing);
    std::uint64_t pre = 0;
    double energy = 0, correlation = 0;
    for (const float level : {0.05f, 0.5f, 2.0f}) {
      std::vector<float> in = x;
      for (float& v : in) v *= level;
      pre = pre * 31 + bits(tonecast::rig::render_pre(rig, in, 48000));
      const std::vector<float> y = tonecast::rig::render(rig, tonecast::rig::default_knobs(), in, 48000);
      for (std::size_t i = 0; i < y.size(); ++i) {
        energy += double(y[i]) * y[i];
        correlation += double(y[i]) * x[i];
      }
    }
    EXPECT_EQ(pre, c.pre) << c.voicing;
    EXPECT_NEAR(energy, c.energy, 1e-6 * c.energy) << c.voicing;
    EXPECT_NEAR(correlation, c.correlation, 1e-6 * std::sqrt(energy * 12000)) << c.voicing;
  }
}

}  // namespace

namespace {

// The stages over runs of any length (one sample, odd lengths, a whole run) give the samples,
// the drive peak and the sag of the calls one by one, for one, two and three stages, a soft
// clip, sag and a clean low end, and the voicing without stages.
TEST(RigRender, RunsOfStagesAreTheSamplesOneByOne) {
  struct Case {
    Instrument instrument;
    const char* voicing;
    float sag, low_clean;
  };
  const Case cases[] = {{Instrument::guitar, "clean", 0.0f, 0.0f},
                        {Instrument::guitar, "high_gain", 0.7f, 0.0f},
                        {Instrument::guitar, "fuzz", 0.35f, 0.0f},
                        {Instrument::bass, "driven", 0.35f, 0.8f},
                        {Instrument::guitar, "linear", 0.0f, 0.0f}};
  std::vector<float> x(3000);
  std::uint32_t seed = 99;
  for (std::size_t i = 0; i < x.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * (i < 1500 ? 1.5f : 0.05f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voicing);
    const tonecast::Voicing& v = tonecast::Voicing::find(c.instrument, c.voicing);
    tonecast::rig::Settings s;
    s.gain_db = 30;
    s.tight_hz = 90;
    s.push_db = 4;
    s.sag = c.sag;
    s.low_clean = c.low_clean;
    s.input = 1.3f;
    tonecast::rig::Chan one(48000), run(48000);
    one.configure(s, v, c.instrument);
    run.configure(s, v, c.instrument);
    std::vector<float> want(x.size()), got(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) want[i] = one.tick(x[i], s, v);
    std::size_t at = 0;
    for (const std::size_t len : {1u, 3u, 512u, 100u, 511u, 2u}) {
      run.tick_run(x.data() + at, got.data() + at, len, s, v);
      at += len;
    }
    while (at < x.size()) {
      const std::size_t len = std::min(tonecast::rig::Chan::k_tick_run, x.size() - at);
      run.tick_run(x.data() + at, got.data() + at, len, s, v);
      at += len;
    }
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
    EXPECT_EQ(run.drive_peak(), one.drive_peak());
    EXPECT_EQ(run.sag_gain(), one.sag_gain());
  }
}

TEST(RigBridge, BlocksOfAnySizeKeepTheDelay) {
  using tonecast::neural::infer::Bridge;
  // (host, model, delay): ceil((e_out + 1) * host / model + e_in), e = ceil(16 * max(ratio, 1)).
  for (const auto& [host, model, delay] :
       {std::tuple{44100.0f, 48000.0f, 34u}, std::tuple{48000.0f, 44100.0f, 37u},
        std::tuple{96000.0f, 48000.0f, 66u}, std::tuple{22050.0f, 48000.0f, 33u}}) {
    const auto bridge = Bridge::make(host, model, 256);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->latency(), delay) << host << " to " << model;
    std::vector<float> x(std::size_t(host), 0.0f), y(x.size(), 0.0f);
    x[5000] = 1.0f;
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::size_t> size(1, 256);
    test::AllocScope scope;
    for (std::size_t at = 0; at < x.size();) {
      const std::size_t n = std::min(size(rng), x.size() - at);
      const std::span<float> m = bridge->up(x.data() + at, n);
      bridge->down(m, y.data() + at, n);
      at += n;
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(bridge->waits(), 0u) << host << " to " << model;
    const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
    EXPECT_NEAR(double(peak), 5000.0 + bridge->latency(), 1.0) << host << " to " << model;

    // Sample by sample through a model that halves its input: the same as in blocks, halved.
    const auto single = Bridge::make(host, model, 1);
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(single->tick(x[i], [](float v) { return 0.5f * v; }), 0.5f * y[i]) << i;

    // Within the band both rates share, a tone comes back at its level.
    const auto tone = Bridge::make(host, model, 256);
    std::vector<float> sine(static_cast<std::size_t>(host));
    std::vector<float> back(sine.size());
    for (std::size_t i = 0; i < sine.size(); ++i)
      sine[i] = 0.5f * std::sin(2 * float(M_PI) * 5000.0f * float(i) / float(host));
    for (std::size_t at = 0; at < sine.size(); at += 256) {
      const std::size_t n = std::min<std::size_t>(256, sine.size() - at);
      const std::span<float> m = tone->up(sine.data() + at, n);
      tone->down(m, back.data() + at, n);
    }
    const double gain_db = rig_ac_db(std::span(back).subspan(back.size() / 2)) -
                           rig_ac_db(std::span(sine).subspan(sine.size() / 2));
    EXPECT_NEAR(gain_db, 0.0, 0.5) << host << " to " << model;
    // A cleared bridge starts again from silence: the same output as a new one.
    tone->clear();
    const auto fresh = Bridge::make(host, model, 256);
    std::vector<float> again(256), first(256);
    fresh->down(fresh->up(sine.data(), 256), first.data(), 256);
    tone->down(tone->up(sine.data(), 256), again.data(), 256);
    EXPECT_EQ(again, first);
  }
}

TEST(RigBridge, SincTablePhasesSumToOne) {
  for (const double ratio : {1.0, 0.91875, 48000.0 / 44100.0, 2.0}) {
    const tonecast::neural::infer::SincTable t = tonecast::neural::infer::sinc_table(ratio);
    const std::size_t width = 2 * t.half_width;
    EXPECT_EQ(t.half_width, static_cast<std::size_t>(std::ceil(16 * std::max(ratio, 1.0)))) << ratio;
    ASSERT_EQ(t.taps.size(), 257 * width);
    for (std::size_t p = 0; p <= 256; ++p) {
      double sum = 0;
      for (std::size_t i = 0; i < width; ++i) sum += t.taps[p * width + i];
      EXPECT_NEAR(sum, 1.0, 1e-5) << ratio << " phase " << p;
    }
  }
  // Phase 0 at ratio 1 passes the sample at tap e - 1 alone.
  const auto unit = tonecast::neural::infer::sinc_table(1.0);
  for (std::size_t i = 0; i < 2 * unit.half_width; ++i)
    EXPECT_NEAR(unit.taps[i], i == unit.half_width - 1 ? 1.0f : 0.0f, 1e-6f) << i;
}

}  // namespace
