#include "video/lib/sound.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/video/sample_videos.h"

// A video's own sound at its rate, and what is wrong when there is none to read.
TEST(VideoSound, ReadsTheSoundTrackOrSaysWhyNot) {
  SKIP_WITHOUT_FFMPEG();
  const auto sound = video::read_audio(video_test::sample("with_sound.mp4"));
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_EQ(sound->sample_rate, 44100.0);
  ASSERT_EQ(sound->channels.size(), 1u);  // a mono track is one channel
  EXPECT_NEAR(static_cast<double>(sound->channels[0].size()) / sound->sample_rate, 1.0, 0.05);

  const std::string missing = video_test::missing_path();
  EXPECT_EQ(video::read_audio(missing).error(), "no file at " + missing);
  EXPECT_EQ(video::read_audio(video_test::sample("cuts.mp4")).error(), "this video has no sound");
  const auto garbage = video::read_audio(video_test::sample("garbage.mp4"));
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("cannot decode the video's sound: ")) << garbage.error();
}
