/*
 * Checks how much two frames differ and where a video's picture cuts lie. The frame tests build
 * small RGBA frames in memory and need no outside tool; the video tests run on generated sample
 * files and are skipped without ffmpeg.
 */
#include "video/video_cmd/video_cuts.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/video/sample_videos.h"
#include "video/lib/frame.h"

namespace {

using ::video::Frame;
using ::video::frame_difference;

Frame filled(uint32_t width, uint32_t height, uint8_t value) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(size_t{width} * height * 4, value);
  return frame;
}

// The expected value is the mean over the colour bytes, scaled to 0..1. Changing pixel 0 by 51 in
// three channels gives 153 over the 12 colour bytes of four pixels, then over 255: 0.05.
TEST(FrameDifference, MeasuresTheMeanColourChange) {
  const Frame black = filled(4, 1, 0);
  Frame white = filled(4, 1, 255);
  Frame one_pixel = black;
  for (int channel = 0; channel < 3; ++channel) one_pixel.pixels[channel] = 51;
  Frame alpha_only = black;
  alpha_only.pixels[3] = 200;

  struct Case {
    const char* what;
    // References, so the table must point at named frames that outlive it.
    const Frame& previous;
    const Frame& current;
    double difference;
  };
  const Frame wider = filled(5, 1, 0);
  // A frame without pixels counts as fully changed even against itself.
  const Frame nothing = Frame{};
  const Case cases[] = {
      {"identical", black, black, 0.0},
      {"every colour byte by 255", black, white, 1.0},
      {"pixel 0 by 51", black, one_pixel, 153.0 / 12.0 / 255.0},
      {"alpha is not colour", black, alpha_only, 0.0},
      {"size changed", black, wider, 1.0},
      {"previous without pixels", nothing, nothing, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(frame_difference(c.previous, c.current), c.difference, 1e-12) << c.what;
}

TEST(FrameDifference, LargeFramesAreComparedOnEveryStepthPixel) {
  // 128 x 128 pixels = 65536 bytes: every 4th pixel, 4096 of them.
  const Frame base = filled(128, 128, 0);
  // With a step of 4, pixel 1 falls between samples and its change goes unseen, while pixel 4 is
  // the second sample and counts as one of 4096.
  Frame skipped = base;
  for (int channel = 0; channel < 3; ++channel) skipped.pixels[1 * 4 + channel] = 255;
  Frame seen = base;
  for (int channel = 0; channel < 3; ++channel) seen.pixels[4 * 4 + channel] = 255;
  EXPECT_EQ(frame_difference(base, skipped), 0.0);
  EXPECT_NEAR(frame_difference(base, seen), 1.0 / 4096.0, 1e-12);
}

TEST(VideoCuts, FindsTheHardCutsOfAVideo) {
  SKIP_WITHOUT_FFMPEG();
  // Changes: 0.67 at 2 s, 0.46 at 3 s, 0.25 at 5 s, 0.16 at 6 s.
  struct Case {
    double sensitivity;
    std::vector<double> cuts;
  };
  // The rows bracket the threshold: sensitivity 0 must pass over the 0.25 change, 0.5 must take it
  // but leave 0.16, and 1 must take both.
  const Case cases[] = {
      {0.0, {2.0, 3.0}},
      {0.5, {2.0, 3.0, 5.0}},
      {1.0, {2.0, 3.0, 5.0, 6.0}},
  };
  const std::string path = video_test::sample("cuts.mp4");
  ASSERT_FALSE(path.empty());
  for (const Case& c : cases) {
    const auto cuts = ::video::video_cuts(path, c.sensitivity);
    ASSERT_TRUE(cuts) << cuts.error();
    ASSERT_EQ(cuts->size(), c.cuts.size()) << "sensitivity " << c.sensitivity;
    for (size_t i = 0; i < c.cuts.size(); ++i) {
      // Half a frame at 25 fps, 0.02 s, so a cut reported one frame off fails.
      EXPECT_NEAR((*cuts)[i], c.cuts[i], 0.5 / 25.0) << "sensitivity " << c.sensitivity;
    }
  }
}

TEST(VideoCuts, NoFrameOrASingleFrameHasNoCuts) {
  SKIP_WITHOUT_FFMPEG();
  // Pictures that cannot be decoded must give an empty list, not an error.
  for (const char* name : {"still.mp4", "undecodable.mp4"}) {
    const auto cuts = ::video::video_cuts(video_test::sample(name), 1.0);
    ASSERT_TRUE(cuts) << name << ": " << cuts.error();
    EXPECT_TRUE(cuts->empty()) << name;
  }
}

TEST(VideoCuts, PassesTheReadersErrorsOnUnchanged) {
  SKIP_WITHOUT_FFMPEG();
  const std::string missing = video_test::missing_path();
  EXPECT_EQ(::video::video_cuts(missing, 0.5).error(), "no file at " + missing);
  EXPECT_EQ(::video::video_cuts(video_test::sample("sound.m4a"), 0.5).error(),
            "this file has no picture (no video track)");
  const std::string garbage = video_test::sample("garbage.mp4");
  EXPECT_EQ(::video::video_cuts(garbage, 0.5).error(), "cannot open " + garbage);
}

}  // namespace
