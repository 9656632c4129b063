/*
 * Pins the two-way conversion between timecode text and frame counts, and the mapping between
 * timeline seconds and timecode. Reading is tried first, with texts that must be refused as
 * nullopt, then writing followed by reading back, and last a Placement that ties a timeline
 * position to a timecode start.
 */
#include "video/lib/timecode.h"

#include <gtest/gtest.h>

#include <optional>

namespace tc = ::video::timecode;

namespace {

constexpr double k_ntsc = 30000.0 / 1001.0;
constexpr double k_ntsc60 = 60000.0 / 1001.0;

}  // namespace

// Fields count from the right: at 25 fps "1:2" is 1 s and 2 frames, 27. After a ";" at 30000/1001
// the dropped labels come off: "00:10:00;00" is 18000 - 2 * 9 = 17982. At 25 fps ";" reads like
// ":".
TEST(Timecode, ReadsTextAtTheRate) {
  struct Case {
    const char* text;
    double fps;
    std::optional<std::int64_t> frames;
  } cases[] = {
      {"00:00:01:00", 25, 25},
      {"1:2", 25, 27},
      {"12", 25, 12},
      {"01:00:00.00", 25, 90000},
      {"25:00:00:00", 25, 2250000},
      {"00:00:00:25", 25, std::nullopt},
      {"00:60:00:00", 25, std::nullopt},
      {"00:00:60:00", 25, std::nullopt},
      {"  -00:00:01:00 \t", 25, -25},
      {"\xC2\xA0"
       "00:00:01:00",
       25, 25},
      {"", 25, std::nullopt},
      {"-", 25, std::nullopt},
      {":", 25, std::nullopt},
      {"1::2", 25, std::nullopt},
      {"+1:00", 25, std::nullopt},
      {"1:2:3:4:5", 25, std::nullopt},
      {"1 :2", 25, std::nullopt},
      {"99999999999999999999:00", 25, std::nullopt},
      {"00:01:00;02", k_ntsc, 1800},
      {"00:01:00;00", k_ntsc, 1800},
      {"00:10:00;00", k_ntsc, 17982},
      {"01:00:00;00", k_ntsc, 107892},
      {"00:01:00:02", k_ntsc, 1802},
      {"00:00:01;05", 25, 30},
      {"00:00:01:05", 25, 30},
      {"00:01:00;04", k_ntsc60, 3600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tc::tc_to_frames(c.text, c.fps), c.frames) << c.text << " at " << c.fps;
}

TEST(Timecode, WritesFramesBothWaysRoundTrip) {
  struct Case {
    std::int64_t frames;
    bool drop;
    double fps;
    const char* text;
  } cases[] = {
      {1800, true, k_ntsc, "00:01:00;02"},   {17982, true, k_ntsc, "00:10:00;00"},
      {1798, true, k_ntsc, "00:00:59;28"},   {3596, true, k_ntsc60, "00:00:59;56"},
      {3600, true, k_ntsc60, "00:01:00;04"}, {-1, false, 25, "-00:00:00:01"},
      {25, true, 25, "00:00:01:00"},         {24, false, 24000.0 / 1001.0, "00:00:01:00"},
      {2250000, false, 25, "25:00:00:00"},   {5, false, 0, "00:00:05:00"},
  };
  // A rate of 0 counts one frame a second, so 5 frames read 00:00:05:00.
  for (const Case& c : cases) {
    EXPECT_EQ(tc::frames_to_tc(c.frames, c.drop, c.fps), c.text) << c.frames;
    EXPECT_EQ(tc::tc_to_frames(c.text, c.fps), c.frames) << c.text;
  }
  // Every drop-frame label of the first eleven minutes reads back as the count it came from.
  for (std::int64_t f = 0; f < 20000; ++f) {
    // The range passes 17982, the tenth minute, where no labels are dropped. ASSERT stops at the
    // first wrong count.
    ASSERT_EQ(tc::tc_to_frames(tc::frames_to_tc(f, true, k_ntsc), k_ntsc), f);
  }
}

TEST(Timecode, PlacementMapsTimelineAndTimecode) {
  const tc::Placement p{10.0, 25.0, 60.0, 3600.0, false};
  EXPECT_EQ(p.timecode(10.0), "01:00:00:00");
  EXPECT_EQ(p.timecode(11.0), "01:00:01:00");
  EXPECT_EQ(p.timeline_of_tc("01:00:02:00"), 12.0);
  // 3599 s is 1 s before the 3600 s start, so 10 - 1 = 9.
  EXPECT_EQ(p.timeline_of_tc("00:59:59:00"), 9.0);
  EXPECT_EQ(p.timeline_of_tc("bar 3"), std::nullopt);
}
