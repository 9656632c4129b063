// The test tone: the chime's shape and the command that plays it through the preview voice.

#include "engine/io/test_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "tests/engine/io/fixture.h"

namespace iotest {
namespace {

using nlohmann::json;

TEST(TestTone, ChimeShape) {
  const auto c = commands::test_tone::chime(48000, 1.0f);
  ASSERT_EQ(c->left.size(), 67200u);
  ASSERT_EQ(c->right.size(), 67200u);
  EXPECT_EQ(c->left.back(), 0.0f);
  EXPECT_EQ(c->left[0], 0.0f);  // attack from silence
  // Note 1 leans left (0.8 : 0.2) until note 2 enters at frame 10560.
  EXPECT_NEAR(c->left[5000] * 0.25f, c->right[5000], 1e-6);
  EXPECT_NE(c->left[10561] * 0.25f, c->right[10561]);
  // The last 960 frames fade to zero linearly.
  const float before = std::abs(c->left[67200 - 960 - 1]);
  EXPECT_LE(std::abs(c->left[67200 - 480]), before);
  EXPECT_EQ(commands::test_tone::chime(4000, 1.0f)->left.size(), 5600u);
}

// Lengths and note starts are whole frames of exact hundredths, also at rates where
// 1.4 * rate falls just below a whole number in floating point.
TEST(TestTone, ChimeFramesAtOddRates) {
  struct Case {
    float rate;
    std::size_t frames, second;
  };
  const Case cases[] = {{44100, 61740, 9702}, {11025, 15435, 2425}};
  for (const Case& c : cases) {
    const auto b = commands::test_tone::chime(c.rate, 1.0f);
    ASSERT_EQ(b->left.size(), c.frames) << c.rate;
    // Note 2 is silent up to its start frame, so the balance there is still note 1's.
    EXPECT_NEAR(b->left[c.second - 1] * 0.25f, b->right[c.second - 1], 1e-6) << c.rate;
    EXPECT_NE(b->left[c.second + 1] * 0.25f, b->right[c.second + 1]) << c.rate;
    EXPECT_EQ(b->left.back(), 0.0f);
  }
}

TEST(TestTone, CommandPlaysThroughThePreview) {
  auto e = make_engine();
  io::Shared& sh = e->shared();
  auto refused = e->command("audio_test_tone", json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "no audio output is open — choose one with audio_configure (or audio_devices to list them)");

  sh.output_open = true;
  const float unit_peak = peak(commands::test_tone::chime(48000, 1.0f)->left);
  struct Case {
    json args;
    double level_db;
  };
  const Case cases[] = {{json::object(), -14},
                        {{{"level_db", 0}}, -6},
                        {{{"level_db", -30}}, -30},
                        {{{"level_db", "loud"}}, -14},
                        {json::array(), -14}};
  for (const Case& c : cases) {
    auto r = e->command("audio_test_tone", c.args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (json{{"playing", true}, {"sample_rate", 48000}, {"seconds", 1.4}}));
    const sounds::preview::Buf* b = sh.preview.buf.load();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sh.preview.state.load(), sounds::preview::playing);
    EXPECT_NEAR(peak(b->left) / unit_peak, std::pow(10.0, c.level_db / 20.0), 1e-4) << c.args.dump();
  }
  sh.sample_rate = 4000;
  EXPECT_EQ((*e->command("audio_test_tone", json::object()))["sample_rate"], 8000);
  EXPECT_EQ(sh.preview.buf.load()->left.size(), 11200u);
}

}  // namespace
}  // namespace iotest
