/*
 * Checks how audio is cut into blocks, transformed to frames and back, and separated into stems by
 * ex::split::split. The separation tests share one small routing network, loaded on first use by
 * router_net. The caller owns the progress and cancel atomics passed to split, which returns
 * either the stems, by class and then channel, or an error text.
 */
#include "engine/content/extract/split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/content/extract/net.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;

// The static is filled by the first call and shared by later ones. The file's bytes are in memory
// before the temporary directory goes out of scope, so the network does not depend on it. EXPECT
// is used because ASSERT needs a function returning void.
std::shared_ptr<const ex::net::Net> router_net() {
  static std::shared_ptr<const ex::net::Net> net = [] {
    test_support::TempDir dir("split-router");
    EXPECT_TRUE(extract_test::write_models(dir.path()));
    std::ifstream f(dir / "router.bin", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    auto n = ex::net::Net::from_bytes(bytes);
    EXPECT_TRUE(n);
    return std::make_shared<const ex::net::Net>(std::move(*n));
  }();
  return net;
}

TEST(StemSeparation, BlocksAndWorkers) {
  // Blocks are 256 frames long and start 192 apart, overlapping by 64. The last start is pulled
  // back so its block ends with the audio: for 600 frames, 600 - 256 = 344 and not 384. Shorter
  // audio gets one block at 0.
  const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> blocks{
      {600, {0, 192, 344}}, {256, {0}}, {257, {0, 1}}, {100, {0}}, {1000, {0, 192, 384, 576, 744}}};
  for (const auto& [frames, want] : blocks) EXPECT_EQ(ex::split::block_starts(frames), want) << frames;
  // Two threads are left free, within limits of 1 and 8 workers. A count of 0, which the standard
  // library reports when it does not know, gives 2.
  for (const auto& [hw, want] :
       std::vector<std::pair<unsigned, std::size_t>>{{10, 8}, {4, 2}, {2, 1}, {1, 1}, {0, 2}, {64, 8}})
    EXPECT_EQ(ex::split::worker_count(hw), want) << hw;
}

TEST(StemSeparation, TheTransformPairGivesTheSignalBack) {
  std::vector<float> x(20000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.01f * i) * 0.5f + ((i * 31) % 17) / 40.0f - 0.2f;
  const auto frames = ex::split::stft(x);
  // Frames are 512 samples apart: 20000 / 512 rounds down to 39, plus one. The 1025 bins are those
  // of a 2048-point real transform, 2048 / 2 + 1.
  EXPECT_EQ(frames.size(), 20000u / 512 + 1);
  EXPECT_EQ(frames[0].size(), 1025u);
  const auto back = ex::split::istft(frames, x.size());
  ASSERT_EQ(back.size(), x.size());
  for (std::size_t i = 0; i < x.size(); i += 37) EXPECT_NEAR(back[i], x[i], 1e-4) << i;
  // A one-sample signal repeats its sample into every frame.
  EXPECT_EQ(ex::split::stft({0.5f})[0][0], std::complex<float>(0.5f * 1024.0f, 0.0f));
}

TEST(StemSeparation, StemsAddUpToTheInputAndFollowItsChannels) {
  const auto loop = extract_test::make_loop(2);
  std::atomic<uint32_t> progress{0};
  std::atomic<bool> cancel{false};
  auto stems = ex::split::split(router_net(), loop.mix, progress, cancel);
  ASSERT_TRUE(stems) << stems.error();
  EXPECT_EQ(progress.load(), 1000u);
  for (const auto& s : stems->stem) {
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[1].size(), loop.mix[1].size());
  }
  double err = 0, energy = 0, kick_low = 0;
  // Follows the largest error over every third sample of the second channel, so a single bad
  // sample among those read fails the test.
  for (std::size_t i = 0; i < loop.mix[0].size(); i += 3) {
    float sum = 0;
    for (const auto& s : stems->stem) sum += s[1][i];
    err = std::max(err, static_cast<double>(std::fabs(sum - loop.mix[1][i])));
    energy += loop.mix[1][i] * loop.mix[1][i];
    kick_low += stems->stem[0][1][i] * stems->stem[0][1][i];
  }
  EXPECT_LT(err, 1e-4);
  EXPECT_GT(kick_low, 0.01 * energy);  // the low band carries the kick's body

  // Mono in, mono out.
  std::vector<std::vector<float>> mono{std::vector<float>(30000, 0.0f)};
  mono[0][1000] = 1.0f;
  auto m = ex::split::split(router_net(), mono, progress, cancel);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->stem[3].size(), 1u);
}

TEST(StemSeparation, RefusesEmptyAndOverlongAudioAndStopsOnCancel) {
  std::atomic<uint32_t> progress{0};
  std::atomic<bool> cancel{false};
  EXPECT_EQ(ex::split::split(router_net(), {}, progress, cancel).error(), "the audio is empty");
  EXPECT_EQ(ex::split::split(router_net(), {{}}, progress, cancel).error(), "the audio is empty");
  // One sample over the limit is the shortest input that has to be refused for its length.
  std::vector<std::vector<float>> longest{std::vector<float>(ex::split::k_max_samples + 1, 0.0f)};
  EXPECT_EQ(ex::split::split(router_net(), longest, progress, cancel).error(),
            "the audio is longer than 15 minutes");
  // Set before the call, with audio that passes the length checks, so cancellation is the error
  // that comes back.
  cancel = true;
  EXPECT_EQ(ex::split::split(router_net(), {std::vector<float>(50000, 0.1f)}, progress, cancel).error(),
            "cancelled");
}

}  // namespace
