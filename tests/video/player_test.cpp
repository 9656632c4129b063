#include "video/lib/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/video/sample_videos.h"

namespace {

using ::video::Frame;
using ::video::player::Player;
using ::video::player::Thumbs;

using Clock = std::chrono::steady_clock;

int frame_number_25(const Frame& f) { return static_cast<int>(std::floor(25.0 * (f.time + 0.01) + 1e-6)); }

// Asks every 2 ms, as the interface does each frame, until the newest picture is frame
// `number` of a 25 fps file (at most 5 s).
std::shared_ptr<const Frame> wait_for_frame(Player& player, double seconds, bool playing, int number) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    player.request(seconds, playing);
    if (auto f = player.newest(); f && frame_number_25(*f) == number) return f;
    if (player.error()) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

// The numbered sample paints frame N with the grey level 16 + 2N (limited range).
int painted_number(const Frame& f) {
  return static_cast<int>(std::lround(f.pixels.at(0) * 219.0 / 255.0 / 2.0));
}

TEST(Player, GivesTheFrameUnderEachRequestedTimeAndKeepsItsPicture) {
  SKIP_WITHOUT_FFMPEG();
  auto player = Player::open(video_test::sample("numbered25.mp4"), 1280);
  // Unasked, the first pass shows the first picture.
  ASSERT_TRUE(wait_for_frame(*player, 0.0, false, 0)) << player->error().value_or("");
  struct Case {
    double seconds;
    bool playing;
    int frame;
  };
  const Case cases[] = {
      {0.5, false, 12},  {1.99, false, 49}, {2.0, false, 50},  // frame boundaries
      {2.04, true, 51},  {2.08, true, 52},  {3.0, true, 75},   // playing reads on, 1 s ahead too
      {2.96, false, 74},                                       // one frame back
      {0.96, false, 24}, {3.0, false, 75},                     // 2 s back and 2 s ahead
      {10.0, false, 99}, {-1.0, false, 0},                     // past the end, before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto f = wait_for_frame(*player, c.seconds, c.playing, c.frame);
    ASSERT_TRUE(f) << player->error().value_or("no picture");
    EXPECT_NEAR(painted_number(*f), c.frame, 1);
  }
}

TEST(Player, PlayingPublishesEachFrameOnceAndTheSameRequestNothing) {
  SKIP_WITHOUT_FFMPEG();
  auto player = Player::open(video_test::sample("numbered25.mp4"), 1280);
  ASSERT_TRUE(wait_for_frame(*player, 0.0, false, 0));
  const auto before = player->published();
  for (int n = 1; n <= 30; ++n) ASSERT_TRUE(wait_for_frame(*player, n / 25.0, true, n)) << n;
  EXPECT_EQ(player->published() - before, 30u);
  // The same time and flag again publish nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  player->request(30 / 25.0, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(player->published() - before, 30u);
}

// While the thread seeks through long runs of pictures, asking and reading stay quick.
TEST(Player, RequestsNeverWaitForDecoding) {
  SKIP_WITHOUT_FFMPEG();
  auto player = Player::open(video_test::sample("testsrc720_4s.mp4"), 1280);
  std::vector<double> waits;
  const auto until = Clock::now() + std::chrono::milliseconds(1500);
  for (int i = 0; Clock::now() < until; ++i) {
    // Far jumps each time: every pass restarts the reader and decodes up to a key frame's run.
    const double seconds = (i % 2 == 0) ? 3.9 - (i % 7) * 0.1 : 0.5 + (i % 5) * 0.1;
    const auto start = Clock::now();
    player->request(seconds, false);
    auto frame = player->newest();
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_FALSE(player->error()) << *player->error();
  EXPECT_TRUE(player->has_frame());
  std::sort(waits.begin(), waits.end());
  EXPECT_LT(waits[waits.size() * 99 / 100], 1.0);
  EXPECT_LT(waits.back(), 10.0);
}

TEST(Player, TheInterfaceShortcutHandsOutEachNewPictureOnce) {
  SKIP_WITHOUT_FFMPEG();
  auto player = Player::open(video_test::sample("cuts.mp4"), 1280);
  std::optional<Frame> shown;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until && !(shown && shown->time > 2.4)) {
    if (auto f = player->request(false, 2.5)) shown = std::move(f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(shown) << player->error().value_or("");
  EXPECT_NEAR(shown->time, 2.48, 0.03);
  EXPECT_LT(shown->pixels.at(0), 40);  // blue
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(player->request(false, 2.5));
}

TEST(Player, AFileThatCannotBeReadSaysWhy) {
  struct Case {
    std::string path;
    std::string error_start;
  };
  const Case cases[] = {
      {video_test::missing_path(), "no file at " + video_test::missing_path()},
      {video_test::have_ffmpeg() ? video_test::sample("undecodable.mp4") : "", "the video has no picture"},
  };
  for (const Case& c : cases) {
    if (c.path.empty()) continue;
    SCOPED_TRACE(c.path);
    auto player = Player::open(c.path, 1280);
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!player->error() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(player->error());
    EXPECT_EQ(player->error()->rfind(c.error_start, 0), 0u) << *player->error();
    EXPECT_FALSE(player->request(false, 0));
    EXPECT_FALSE(player->has_frame());
    EXPECT_FALSE(player->newest());
  }
}

bool wait_until_done(const Thumbs& thumbs) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (thumbs.done() < thumbs.times().size() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return thumbs.done() == thumbs.times().size();
}

TEST(Thumbs, SlotsFollowTheSpacingWithinTheirLimits) {
  struct Case {
    double duration;
    double spacing;
    std::size_t count;
    double step;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {7200, 18, 400, 18}, {10, 0.5, 20, 0.5}, {0, 0.5, 1, 0.5},   {1000, 0.1, 2000, 0.1},
      {1, 0.01, 10, 0.1},  {-5, 1, 1, 1},      {nan, nan, 1, 0.1}, {2.05, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration << " s every " << c.spacing << " s");
    // A missing file: the thread ends at once, all slots empty and every one counted.
    auto thumbs = Thumbs::load(video_test::missing_path(), 192, {}, c.duration, c.spacing);
    ASSERT_EQ(thumbs->times().size(), c.count);
    EXPECT_DOUBLE_EQ(thumbs->times().back(), static_cast<double>(c.count - 1) * c.step);
    ASSERT_TRUE(wait_until_done(*thumbs));
    for (const auto& slot : thumbs->frames()) EXPECT_FALSE(slot);
  }
}

TEST(Thumbs, EachSlotShowsTheFrameJustAfterItsTime) {
  SKIP_WITHOUT_FFMPEG();
  auto repaints = std::make_shared<std::atomic<int>>(0);  // the thread may outlive a failed test
  auto thumbs = Thumbs::load(
      video_test::sample("numbered25.mp4"), 8, [repaints] { ++*repaints; }, 4.0, 0.5);
  ASSERT_EQ(thumbs->times().size(), 8u);
  ASSERT_TRUE(wait_until_done(*thumbs));
  const auto slots = thumbs->frames();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(slots[i]);
    EXPECT_EQ(std::max(slots[i]->width, slots[i]->height), 16u);  // raised to the smallest side
    const int frame = static_cast<int>(std::floor(25 * (0.5 * static_cast<double>(i) + 0.02) + 1e-6));
    EXPECT_EQ(frame_number_25(*slots[i]), frame);
    EXPECT_NEAR(painted_number(*slots[i]), frame, 1);
  }
  // After thumbnails 4 and 8, and once at the end.
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (*repaints < 3 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(repaints->load(), 3);
}

}  // namespace
