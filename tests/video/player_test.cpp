#include "video/lib/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/video/sample_videos.h"

namespace {

using tembrix_video::Frame;
using tembrix_video::player::Player;

// Asks every 2 ms, as the interface does each frame, until a picture comes (at most 5 s).
std::optional<Frame> picture_at(Player& player, bool playing, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (auto f = player.request(playing, seconds)) return f;
    if (player.error()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// The red channel of the top-left pixel: red (255) before 2 s, blue (0) from 2 s, grey later.
int red_of(const Frame& f) { return f.pixels.at(0); }

TEST(Player, ShowsThePictureAtTheAskedTimeReadingOnWhilePlaying) {
  SKIP_WITHOUT_FFMPEG();
  auto player = Player::open(video_test::sample("cuts.mp4"), 1280);
  EXPECT_FALSE(player->has_frame());
  auto first = picture_at(*player, false, 2.5);
  ASSERT_TRUE(first) << player->error().value_or("");
  EXPECT_NEAR(first->time, 2.48, 0.03);
  EXPECT_LT(red_of(*first), 40);  // blue
  EXPECT_TRUE(player->has_frame());
  // The same time again brings nothing new.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(player->request(false, 2.5));
  // Playing on reads forward into the dark grey part.
  auto later = picture_at(*player, true, 3.1);
  ASSERT_TRUE(later);
  EXPECT_GT(later->time, 3.0 - 1e-6);
  EXPECT_LE(later->time, 3.1 + 1e-6);
  EXPECT_NEAR(red_of(*later), 0x60, 12);
  // A jump back seeks.
  auto back = picture_at(*player, false, 0.5);
  ASSERT_TRUE(back);
  EXPECT_GT(red_of(*back), 200);  // red
}

TEST(Player, AFileThatCannotBeReadSaysWhy) {
  auto player = Player::open(video_test::missing_path(), 1280);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!player->error() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(player->error());
  EXPECT_FALSE(player->error()->empty());
  EXPECT_FALSE(player->request(false, 0));
  EXPECT_FALSE(player->has_frame());
}

}  // namespace
