/*
 * Runs the frame reader over small sample videos and checks the order, time, size, orientation and
 * colour of the pictures it returns. A test opens its sample and then takes pictures one after
 * another with next_sample or by time with frame_at. Both work on one position inside the reader,
 * so several tests reuse a reader to see that a jump leaves nothing behind from the earlier place.
 * Every test runs SKIP_WITHOUT_FFMPEG before it asks for a sample.
 */
#include "video/lib/frame_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/video/sample_videos.h"

namespace {

using ::video::Frame;
using ::video::FrameReader;

struct Rgb {
  int r, g, b;
};

// Compressed colours come back within a few steps of what went in.
::testing::AssertionResult colour_near(const Frame& frame, uint32_t x, uint32_t y, Rgb want) {
  // Rows are packed without padding, four bytes to a pixel in the order R, G, B, A. In a 64 x 36
  // picture, pixel (63, 35) begins at (35 * 64 + 63) * 4 = 9212. Nothing here checks the bounds,
  // so callers keep x and y inside the picture.
  const uint8_t* p = frame.pixels.data() + (size_t{y} * frame.width + x) * 4;
  if (std::abs(p[0] - want.r) <= 12 && std::abs(p[1] - want.g) <= 12 && std::abs(p[2] - want.b) <= 12 &&
      p[3] == 255)
    return ::testing::AssertionSuccess();
  // The bytes are widened to int because a uint8_t would be streamed as a character.
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]} << " "
         << int{p[3]} << ", wanted " << want.r << " " << want.g << " " << want.b << " 255";
}

constexpr Rgb k_red{255, 0, 0};
constexpr Rgb k_blue{0, 0, 255};
// The two greys are 96 and 200, 104 apart, so the tolerance of 12 cannot take one for the other.
constexpr Rgb k_dark_grey{0x60, 0x60, 0x60};
constexpr Rgb k_light_grey{0xC8, 0xC8, 0xC8};

// A failed open throws instead of using ASSERT_TRUE, which works only in functions returning void;
// GoogleTest reports the exception as a failure of the calling test.
FrameReader open_sample(const char* name, uint32_t longest_side) {
  auto reader = FrameReader::open(video_test::sample(name), longest_side);
  if (!reader) throw std::runtime_error(std::string(name) + ": " + reader.error());
  // The result holds the reader, so without the move this return would ask for a copy.
  return std::move(*reader);
}

TEST(FrameReader, DeliversEveryPictureInOrderWithItsTime) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("cuts.mp4", 96);
  EXPECT_EQ(reader.fps(), 25.0);
  std::vector<Frame> frames;
  while (auto frame = reader.next_sample()) frames.push_back(std::move(*frame));
  // An ASSERT, since the colour checks below index up to frame 199.
  ASSERT_EQ(frames.size(), 200u);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_NEAR(frames[i].time, i / 25.0, 1e-6) << i;
    ASSERT_EQ(frames[i].width, 64u);
    ASSERT_EQ(frames[i].height, 36u);
    ASSERT_EQ(frames[i].pixels.size(), 64u * 36u * 4u);
  }
  // Frames 49 and 50 sit on either side of the change at 2.0 s, so a picture lost or doubled
  // before it shows up here as the wrong colour.
  EXPECT_TRUE(colour_near(frames[49], 10, 10, k_red));
  EXPECT_TRUE(colour_near(frames[50], 10, 10, k_blue));
  EXPECT_TRUE(colour_near(frames[199], 63, 35, k_light_grey));
  EXPECT_FALSE(reader.next_sample()) << "the end stays the end";
}

TEST(FrameReader, ScalesToTheLongestSideOfAtLeastSixteen) {
  SKIP_WITHOUT_FFMPEG();
  struct Case {
    const char* sample;
    uint32_t asked, longest, width, height;
  };
  // The divisor k is the side ratio rounded up: 320 / 96 is 3.3, so k = 4 and the width becomes
  // 80, not 96.
  const Case cases[] = {
      {"wide.mp4", 96, 96, 80, 45},       // 320 x 180, k = 4
      {"cuts.mp4", 16, 16, 16, 9},        // 64 x 36, k = 4
      {"cuts.mp4", 10, 16, 16, 9},        // raised to 16
      {"cuts.mp4", 1000, 1000, 64, 36},   // never enlarged
      {"strip.mp4", 1000, 1000, 4, 400},  // 4 x 400: rows of 16 bytes
      {"strip.mp4", 16, 16, 1, 16},       // k = 25: one column, not none
  };
  for (const Case& c : cases) {
    FrameReader reader = open_sample(c.sample, c.asked);
    // This is the limit in force, not the size of the picture: asked for 1000, it stays 1000
    // though cuts.mp4 is 64 wide.
    EXPECT_EQ(reader.longest_side(), c.longest);
    const auto frame = reader.next_sample();
    ASSERT_TRUE(frame) << c.sample;
    EXPECT_EQ(frame->width, c.width) << c.sample << " at " << c.asked;
    EXPECT_EQ(frame->height, c.height) << c.sample << " at " << c.asked;
  }
}

TEST(FrameReader, TurnsPicturesUpright) {
  SKIP_WITHOUT_FFMPEG();
  // Stored: left half red, right half blue. The expected layouts agree with the ffmpeg command's
  // own automatic rotation of the same files.
  struct Case {
    const char* sample;
    uint32_t width, height;
    // Size and two opposite corners tell the four layouts apart: 0 and 180 degrees share 64 x 36
    // with the colours swapped, as do 90 and 270 at 36 x 64.
    Rgb top_left, bottom_right;
  };
  const Case cases[] = {
      {"left_red.mp4", 64, 36, k_red, k_blue},
      {"left_red_90.mp4", 36, 64, k_blue, k_red},   // counter-clockwise: the right edge on top
      {"left_red_180.mp4", 64, 36, k_blue, k_red},  // upside down: left and right swap
      {"left_red_270.mp4", 36, 64, k_red, k_blue},  // clockwise: the left edge on top
  };
  for (const Case& c : cases) {
    FrameReader reader = open_sample(c.sample, 96);
    const auto frame = reader.next_sample();
    ASSERT_TRUE(frame) << c.sample;
    ASSERT_EQ(frame->width, c.width) << c.sample;
    ASSERT_EQ(frame->height, c.height) << c.sample;
    EXPECT_TRUE(colour_near(*frame, 2, 2, c.top_left)) << c.sample;
    EXPECT_TRUE(colour_near(*frame, c.width - 3, c.height - 3, c.bottom_right)) << c.sample;
  }
}

TEST(FrameReader, FrameAtGivesThePictureShownAtThatTime) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("cuts.mp4", 96);
  // Out of order on purpose: every call abandons the earlier position.
  struct Case {
    double asked, time;
    Rgb colour;
  };
  // The answer is the last picture that starts at or before the asked time: 1.99 gives frame 49 at
  // 1.96. Times before the start give the first picture, and times past the end the last, 199 / 25
  // = 7.96.
  const Case cases[] = {
      {2.0, 2.0, k_blue},         {1.99, 1.96, k_red},  {2.03, 2.0, k_blue},
      {0.0, 0.0, k_red},          {-1.0, 0.0, k_red},   {100.0, 7.96, k_light_grey},
      {7.99, 7.96, k_light_grey}, {2.99, 2.96, k_blue}, {3.0, 3.0, k_dark_grey},
  };
  for (const Case& c : cases) {
    const auto frame = reader.frame_at(c.asked);
    ASSERT_TRUE(frame) << c.asked;
    EXPECT_NEAR(frame->time, c.time, 1e-6) << c.asked;
    EXPECT_TRUE(colour_near(*frame, 10, 10, c.colour)) << c.asked;
  }
}

TEST(FrameReader, FindsEveryPictureOfAProgramStream) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("program_stream.mpg", 96);
  int count = 0;
  double last = -1.0;
  while (auto frame = reader.next_sample()) {
    EXPECT_NEAR(frame->time, count / 25.0, 1e-6);
    last = frame->time;
    ++count;
  }
  EXPECT_EQ(count, 50);
  EXPECT_NEAR(last, 1.96, 1e-6);
  struct Case {
    double asked, time;
  };
  // The loop above has read to the end, so the first of these calls must go back. 1.7 s is frame
  // 42.5, which gives frame 42 at 1.68.
  const Case cases[] = {{1.0, 1.0}, {1.7, 1.68}, {1.99, 1.96}, {0.5, 0.48}, {0.0, 0.0}, {1.21, 1.2}};
  for (const Case& c : cases) {
    const auto frame = reader.frame_at(c.asked);
    ASSERT_TRUE(frame) << c.asked;
    EXPECT_NEAR(frame->time, c.time, 1e-6) << c.asked;
  }
}

TEST(FrameReader, OpenReaderStartsOneFrameEarly) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("cuts.mp4", 96);
  // The second start lies before the first, so the reader must also drop the position it had
  // reached.
  for (double start : {5.0, 1.0}) {
    ASSERT_TRUE(reader.open_reader(start));
    const auto first = reader.next_sample();
    const auto second = reader.next_sample();
    ASSERT_TRUE(first && second);
    // One frame lasts 0.04 s at 25 fps, so a start of 5.0 delivers 4.96 first.
    EXPECT_NEAR(first->time, start - 0.04, 1e-6);
    EXPECT_NEAR(second->time, start, 1e-6);
  }
}

TEST(FrameReader, OpenNamesWhatIsWrongWithTheFile) {
  SKIP_WITHOUT_FFMPEG();
  const std::string missing = video_test::missing_path();
  EXPECT_EQ(FrameReader::open(missing, 96).error(), "no file at " + missing);
  EXPECT_EQ(FrameReader::open(video_test::sample("sound.m4a"), 96).error(),
            "this file has no picture (no video track)");
  const std::string garbage = video_test::sample("garbage.mp4");
  EXPECT_EQ(FrameReader::open(garbage, 96).error(), "cannot open " + garbage);
}

TEST(FrameReader, PicturesThatDoNotDecodeAreSkipped) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("undecodable.mp4", 96);
  // The sample does open, or open_sample would have thrown; both ways of reading then end with no
  // picture.
  EXPECT_FALSE(reader.next_sample());
  EXPECT_FALSE(reader.frame_at(0.0));
}

TEST(FrameReader, AMovedFromReaderDeliversNothing) {
  SKIP_WITHOUT_FFMPEG();
  FrameReader reader = open_sample("still.mp4", 96);
  FrameReader other = std::move(reader);
  EXPECT_FALSE(reader.next_sample());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_FALSE(reader.open_reader(0.0));
  // Checked last, so it also shows that the calls on the emptied reader left the new owner able to
  // read.
  EXPECT_TRUE(other.next_sample());
}

}  // namespace
