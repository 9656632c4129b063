// The prior file reader against one broken file per check, the built-in shape's sizes, the
// finished cabinet, the featurizer's edge cases and the loader's rule.

#include "engine/tonecast/capture/prior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/capture/bench.h"
#include "tests/support/temp_dir.h"

namespace {

namespace pm = tonecast::prior::model;
namespace pc = tonecast::prior::capture;

// About 382 Hz at 48 kHz (0.05 × 48000 / 2π), peaking at 0.3. The length is exactly n, because the
// featurizer tests sit on either side of a frame boundary by one sample.
std::vector<float> prior_sine(std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 0.3f * std::sin(0.05f * float(i));
  return s;
}

// A Python script writes the prior files once for the whole suite and the tests only read them, so
// the tests can run in any order. The directory sits behind a static pointer because it must exist
// before the first fixture object and outlast the last one.
class PriorFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir("tonecast-prior");
    const std::string cmd =
        std::string(TEMBRIX_PYTHON) + " " + TEMBRIX_PRIOR_SCRIPT + " " + dir_->path().string();
    // A script that fails returns a non-zero status and is reported here, ahead of the tests that
    // read its files.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  // Reads the whole file in binary mode. A name that cannot be opened gives an empty vector, not
  // an error.
  static std::vector<std::uint8_t> bytes(const std::string& name) {
    std::ifstream in(dir_->path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string path(const std::string& name) { return (dir_->path() / name).string(); }
  static test_support::TempDir* dir_;
};
test_support::TempDir* PriorFiles::dir_ = nullptr;

TEST_F(PriorFiles, EveryBrokenFileIsRefused) {
  for (const char* name : {"short", "magic", "version2", "dilations17", "latent0", "latent257", "width65",
                           "kernel9", "dilation0", "dilation4097", "one_short", "trailing", "nan", "wrapped"})
    EXPECT_FALSE(pm::Prior::from_bytes(bytes(std::string(name) + ".tcpr"))) << name;
  // A sound file from the same script must be accepted, so a reader that simply refuses everything
  // does not pass.
  EXPECT_TRUE(pm::Prior::from_bytes(bytes("small.tcpr")));
}

TEST_F(PriorFiles, ShippedShape) {
  const auto p = pm::Prior::from_bytes(bytes("shipped_shape.tcpr"));
  ASSERT_TRUE(p);
  const pm::Layout l = p->layout();
  EXPECT_EQ(l.total, 181525u);
  // The 1533 outputs are the 1473 amp values checked next and 60 more, as many as finish_cab
  // takes.
  EXPECT_EQ(l.out_n, 1533u);
  EXPECT_EQ(p->amp_n(), 1473u);
  // A view without a frame of weight still embeds; guitar and bass bake different cabinets.
  pm::View v;
  const std::vector<float> z = p->embed(v);
  ASSERT_EQ(z.size(), 24u);
  for (const float x : z) EXPECT_TRUE(std::isfinite(x));
  // The pooled vector rests on the clip values alone: mean 0, spread 0.01.
  pm::Scratch s;
  // encode leaves its intermediate vectors in the scratch, where the checks below can read them;
  // its embedding must equal embed's exactly.
  p->encode(v, s);
  EXPECT_EQ(s.z, z);
  // 64 means, then 64 spreads, then 23 clip values: 151 in all.
  ASSERT_EQ(s.pooled.size(), 2 * 64 + 23u);
  for (std::size_t j = 0; j < 64; ++j) {
    EXPECT_EQ(s.pooled[j], 0.0f);
    EXPECT_NEAR(s.pooled[64 + j], 0.01f, 1e-7f);
  }
  // The decoder's last input names the instrument.
  for (const bool bass : {false, true}) {
    EXPECT_EQ(p->decode(z, bass, s).size(), 1533u);
    // The 24 embedding values, then the instrument flag.
    ASSERT_EQ(s.dec_in.size(), 25u);
    EXPECT_EQ(s.dec_in.back(), bass ? 1.0f : -1.0f);
  }
  const auto [g, gc] = p->bake(z, false);
  const auto [b, bc] = p->bake(z, true);
  EXPECT_EQ(g.cab_taps, 1024u);
  EXPECT_EQ(b.cab_taps, 2048u);
  EXPECT_TRUE(g.solo);
  EXPECT_EQ(g.in_gain, std::vector<float>{6.0f});
  const std::vector<float> silence(4000, 0.0f);
  for (const float x : g.amp(silence, silence)) EXPECT_NEAR(x, 0.0f, 1e-5f);
}

TEST_F(PriorFiles, LoaderRule) {
  const char* was = std::getenv("TEMBRIX_TONECAST_PRIOR");
  // Copied before the first setenv, because that call may invalidate the string getenv points to.
  // nullopt records that the variable was not set, which is a different state from set but empty.
  const std::optional<std::string> kept = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("TEMBRIX_TONECAST_PRIOR", path("small.tcpr").c_str(), 1);
  EXPECT_TRUE(pm::load_from_env());
  // A file that reads but fails a check leaves no prior: no fall-back.
  setenv("TEMBRIX_TONECAST_PRIOR", path("nan.tcpr").c_str(), 1);
  EXPECT_FALSE(pm::load_from_env());
  // A file that cannot be read takes the built-in prior, and none ships.
  setenv("TEMBRIX_TONECAST_PRIOR", path("missing.tcpr").c_str(), 1);
  EXPECT_FALSE(pm::load_from_env());
  unsetenv("TEMBRIX_TONECAST_PRIOR");
  EXPECT_FALSE(pm::load_from_env());
  // If the variable was unset at the start, the unsetenv above has already put things back.
  if (kept) setenv("TEMBRIX_TONECAST_PRIOR", kept->c_str(), 1);
}

TEST_F(PriorFiles, DecodingAndHearing) {
  const auto p = pm::Prior::from_bytes(bytes("small.tcpr"));
  ASSERT_TRUE(p);
  const std::vector<float> part = tonecast::bench::performance(1, 3, 48000, 3);
  const auto d = pc::decode(*p, part, std::nullopt, false);
  ASSERT_TRUE(d);
  EXPECT_GT(d->frames, 59u);
  // Hearing the part again must repeat the computation that gave the embedding, so the distance is
  // exactly 0 and needs no tolerance.
  EXPECT_EQ(pc::heard_dist(*p, d->embedding, part, false), 0.0f);
  // Too little audio to hear: infinitely far; too few frames to decode: nothing.
  EXPECT_TRUE(std::isinf(pc::heard_dist(*p, d->embedding, std::span(part).first(4096 + 1024 * 6), false)));
  // Frames are 4096 samples long and start 1024 apart, so this cut holds 1 + 58 = 59 of them and
  // is refused. The cut above holds 1 + 6 = 7.
  EXPECT_FALSE(pc::decode(*p, std::span(part).first(4096 + 1024 * 58), std::nullopt, false));
  const auto rig = pc::to_rig(d->model, d->cab, false, "Read", part);
  EXPECT_EQ(rig.voicing, "linear");
  ASSERT_TRUE(rig.learned);
  EXPECT_TRUE(tonecast::neural::Model::unpack(*rig.learned));
}

// A flat input shows the slopes alone. Guitar falls by 5 a band below band 10 and by 6 a band
// above band 50: g[0] = -(10 - 0) × 5 = -50 and g[59] = -(59 - 50) × 6 = -54. Bass turns at bands
// 2 and 45 instead.
TEST(TonecastPrior, FinishedCabinet) {
  const std::vector<float> flat(60, 0.0f);
  const auto g = pm::finish_cab(flat, false);
  EXPECT_EQ(g[10], 0.0f);
  EXPECT_EQ(g[9], -5.0f);
  EXPECT_EQ(g[0], -50.0f);
  EXPECT_EQ(g[51], -6.0f);
  EXPECT_EQ(g[59], -54.0f);
  const auto b = pm::finish_cab(flat, true);
  EXPECT_EQ(b[1], -5.0f);
  EXPECT_EQ(b[0], -10.0f);
  EXPECT_EQ(b[46], -6.0f);
  EXPECT_EQ(b[56], -66.0f);
  // The slope alone would give -(57 - 45) × 6 = -72; the floor, 70 below the loudest band, stops
  // it at -70.
  EXPECT_EQ(b[57], -70.0f);
  std::vector<float> deep(60, 0.0f);
  deep[20] = 3;
  deep[30] = -90;
  // The floor moves with the loudest band: 3 - 70 = -67.
  EXPECT_EQ(pm::finish_cab(deep, false)[30], -67.0f);
}

TEST(TonecastPrior, FeaturizerEdges) {
  EXPECT_EQ(pm::Featurizer().view(std::vector<float>(4095, 0.1f), false, std::nullopt).count, 0u);
  EXPECT_EQ(pm::Featurizer().view(std::vector<float>(4095, 0.1f), false, std::nullopt).globals[21], 0.0f);
  // A second frame needs 4096 + 1024 = 5120 samples, so 5119 still give one.
  EXPECT_EQ(pm::Featurizer().view(std::vector<float>(5119, 0.1f), false, std::nullopt).count, 1u);
  const pm::View two = pm::Featurizer().view(prior_sine(5120), false, std::nullopt);
  EXPECT_EQ(two.count, 2u);
  // One frame: its own reference, so its level feature is 0.
  const pm::View one = pm::Featurizer().view(prior_sine(4800), false, std::nullopt);
  ASSERT_EQ(one.count, 1u);
  EXPECT_EQ(one.weights[0], 1.0f);
  EXPECT_NEAR(one.frames[67], 0.0f, 1e-6f);
  // Four of the frame's eight mask entries set counts; three do not.
  const std::vector<float> x = prior_sine(4800);
  std::vector<std::uint8_t> mask(8, 0);
  mask[0] = mask[1] = mask[2] = 1;
  EXPECT_EQ(pm::Featurizer().view(x, false, std::span<const std::uint8_t>(mask)).weights[0], 0.0f);
  mask[3] = 1;
  EXPECT_EQ(pm::Featurizer().view(x, false, std::span<const std::uint8_t>(mask)).weights[0], 1.0f);
}

TEST(TonecastPrior, Squash) {
  const auto plain = [](std::span<const float> x) { return std::vector<float>(x.begin(), x.end()); };
  std::vector<float> s(48000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.1f * std::sin(0.01f * float(i));
  // A rig that returns its input unchanged reads slightly below 0, not exactly 0.
  EXPECT_NEAR(pc::squash_of(plain, s), -0.04f, 0.01f);
  // An empty signal has nothing to measure and gives the fixed value 12.
  EXPECT_EQ(pc::squash_of(plain, {}), 12.0f);
}

}  // namespace
