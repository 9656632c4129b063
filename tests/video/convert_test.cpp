#include "video/lib/convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ::video::convert_bgra;
using ::video::rotate;

TEST(ConvertBgra, ReducesByWholeBlocksToTheLongestSide) {
  struct Case {
    uint32_t width, height, longest;
    uint8_t rotation;
    uint32_t out_width, out_height;
  };
  const Case cases[] = {
      {1920, 1080, 1280, 0, 960, 540},  // k = 2
      {1920, 1080, 192, 0, 192, 108},   // k = 10
      {1920, 1080, 96, 0, 96, 54},      // k = 20
      {1920, 1080, 96, 1, 54, 96},      // stored wide, shown tall
      {1920, 1080, 4000, 0, 1920, 1080},
      {7, 5, 2, 0, 1, 1},  // k = 4: a side that would shrink to nothing keeps one pixel
      {3, 1, 0, 0, 1, 1},  // a longest side of 0 counts as 1
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(size_t{c.width} * c.height * 4, 9);
    const auto frame = convert_bgra(bytes, c.width, c.height, size_t{c.width} * 4, c.longest, c.rotation);
    ASSERT_TRUE(frame) << c.width << "x" << c.height;
    EXPECT_EQ(frame->width, c.out_width) << c.width << "x" << c.height << " at " << c.longest;
    EXPECT_EQ(frame->height, c.out_height) << c.width << "x" << c.height << " at " << c.longest;
    EXPECT_EQ(frame->pixels.size(), size_t{c.out_width} * c.out_height * 4);
  }
}

TEST(ConvertBgra, AveragesBlocksAndReordersTheColours) {
  // 2 x 2 pixels B G R X; one output pixel (k = 2) of truncated averages.
  const std::vector<uint8_t> bytes = {
      0, 10, 100, 7, 1, 10, 101, 7,  // row 0
      2, 10, 102, 7, 4, 13, 103, 7,  // row 1
  };
  const auto frame = convert_bgra(bytes, 2, 2, 8, 1, 0);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width, 1u);
  ASSERT_EQ(frame->height, 1u);
  EXPECT_EQ(frame->pixels, (std::vector<uint8_t>{101, 10, 1, 255}));  // R, G, B (7 / 4 -> 1), A
}

TEST(ConvertBgra, BlocksAtTheEdgeRepeatTheLastRowAndColumn) {
  // 3 x 1 at most 2 wide: k = 2, one pixel from columns 0 and 1 of row 0 (taken twice).
  const std::vector<uint8_t> bytes = {10, 0, 0, 0, 20, 0, 0, 0, 200, 0, 0, 0};
  const auto frame = convert_bgra(bytes, 3, 1, 12, 2, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels, (std::vector<uint8_t>{0, 0, 15, 255}));
}

TEST(ConvertBgra, SkipsRowPadding) {
  // 2 x 2 with 4 bytes of padding after each row.
  const std::vector<uint8_t> bytes = {
      1, 2, 3, 0, 4,  5,  6,  0, 99, 99, 99, 99,  //
      7, 8, 9, 0, 10, 11, 12, 0, 99, 99, 99, 99,
  };
  const auto frame = convert_bgra(bytes, 2, 2, 12, 16, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
}

TEST(ConvertBgra, RefusesBytesThatDoNotCoverThePicture) {
  const std::vector<uint8_t> bytes(2 * 2 * 4, 0);
  EXPECT_FALSE(convert_bgra(bytes, 2, 3, 8, 16, 0));   // too few rows
  EXPECT_FALSE(convert_bgra(bytes, 2, 2, 12, 16, 0));  // rows further apart than the bytes allow
  EXPECT_FALSE(convert_bgra(bytes, 2, 2, 4, 16, 0));   // a row shorter than its pixels
  EXPECT_FALSE(convert_bgra(bytes, 0, 2, 8, 16, 0));
  EXPECT_FALSE(convert_bgra(bytes, 2, 0, 8, 16, 0));
  // The last row needs no padding after it.
  EXPECT_TRUE(convert_bgra(std::vector<uint8_t>(12 + 8, 0), 2, 2, 12, 16, 0));
}

// A 3 x 2 picture whose pixels carry the letters A to F in their red byte:
//   A B C
//   D E F
std::vector<uint8_t> letters() {
  std::vector<uint8_t> pixels;
  for (char letter : {'A', 'B', 'C', 'D', 'E', 'F'})
    pixels.insert(pixels.end(), {uint8_t(letter), 0, 0, 255});
  return pixels;
}

std::string read_letters(const ::video::Frame& frame) {
  std::string text;
  for (uint32_t y = 0; y < frame.height; ++y) {
    if (y > 0) text += '/';
    for (uint32_t x = 0; x < frame.width; ++x)
      text += static_cast<char>(frame.pixels[(y * frame.width + x) * 4]);
  }
  return text;
}

TEST(Rotate, TurnsByQuarterTurns) {
  struct Case {
    unsigned turns;
    uint32_t width, height;
    const char* picture;
  };
  const Case cases[] = {
      {0, 3, 2, "ABC/DEF"},  {1, 2, 3, "DA/EB/FC"}, {2, 3, 2, "FED/CBA"},
      {3, 2, 3, "CF/BE/AD"}, {5, 2, 3, "DA/EB/FC"}, {4, 3, 2, "ABC/DEF"},
  };
  for (const Case& c : cases) {
    const auto turned = rotate(3, 2, letters(), c.turns);
    EXPECT_EQ(turned.width, c.width) << c.turns;
    EXPECT_EQ(turned.height, c.height) << c.turns;
    EXPECT_EQ(read_letters(turned), c.picture) << c.turns;
  }
}

TEST(ConvertBgra, TurnsTheReducedPictureUpright) {
  // BGRA 3 x 2 with the letters in the red byte, turned a quarter clockwise.
  std::vector<uint8_t> bytes;
  for (char letter : {'A', 'B', 'C', 'D', 'E', 'F'}) bytes.insert(bytes.end(), {0, 0, uint8_t(letter), 0});
  const auto frame = convert_bgra(bytes, 3, 2, 12, 16, 1);
  ASSERT_TRUE(frame);
  EXPECT_EQ(read_letters(*frame), "DA/EB/FC");
}

}  // namespace
