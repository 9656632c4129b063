// The stretch state's anchors and time mapping, in seconds and in samples.

#include "engine/stretch/time_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using stretch::Anchor;
using stretch::WarpMarker;

// Synonyms match in any letter case, but the text isn't trimmed: " poly" with its leading space is
// refused, and the message shows the space.
TEST(StretchTimeMap, ModeNamesAndSynonyms) {
  const std::pair<const char*, stretch::Mode> cases[] = {
      {"auto", stretch::Mode::auto_}, {"Drums", stretch::Mode::rhythmic},
      {"VOICE", stretch::Mode::mono}, {"Complex", stretch::Mode::poly},
      {"mix", stretch::Mode::poly},   {"percussive", stretch::Mode::rhythmic},
      {"solo", stretch::Mode::mono},
  };
  for (const auto& [text, mode] : cases) {
    auto parsed = stretch::parse_mode(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(*parsed, mode) << text;
  }
  auto bad = stretch::parse_mode(" poly");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "unknown stretch mode ' poly' — use auto, poly, rhythmic or mono");
  EXPECT_EQ(stretch::parse_mode("GRANULAR").error(),
            "unknown stretch mode 'granular' — use auto, poly, rhythmic or mono");
  // The message shows the input lowered as a whole, letters beyond ASCII included.
  EXPECT_EQ(stretch::parse_mode("ÉCHO").error(),
            "unknown stretch mode 'écho' — use auto, poly, rhythmic or mono");
}

// The end anchors {0, 0} and {4, 4} are in each result, so a marker is judged against them as well
// as against the markers kept before it. In "rest too fast", 3.9 to 3.5 is fine for the first
// segment (about 0.9), but the rest would stretch 0.1 s to 0.5 s, a ratio of 5, so the marker
// goes. In "crossing dropped", the marker with the lower source time stays and the later one,
// which would play earlier, goes.
TEST(StretchTimeMap, CleaningKeepsOnlyUsableMarkers) {
  struct Case {
    const char* what;
    std::vector<WarpMarker> markers;
    std::vector<Anchor> want;
  };
  // source 4 s stretched to 4 s unless said otherwise.
  const std::vector<Case> cases = {
      {"none", {}, {{0, 0}, {4, 4}}},
      {"inside", {{1, 1.5}}, {{0, 0}, {1, 1.5}, {4, 4}}},
      {"too near the start", {{0.00005, 0.5}}, {{0, 0}, {4, 4}}},
      {"too near the end", {{2, 4 - 0.00005}}, {{0, 0}, {4, 4}}},
      {"reverse order sorts", {{2, 2}, {1, 1}}, {{0, 0}, {1, 1}, {2, 2}, {4, 4}}},
      {"1 ms apart: second dropped", {{1, 1}, {1.001, 1.2}}, {{0, 0}, {1, 1}, {4, 4}}},
      {"2 ms apart: kept", {{1, 1}, {1.002, 1.002}}, {{0, 0}, {1, 1}, {1.002, 1.002}, {4, 4}}},
      {"crossing dropped", {{1, 2}, {2, 1.5}}, {{0, 0}, {1, 2}, {4, 4}}},
      {"ratio exactly 4 kept", {{0.5, 2}}, {{0, 0}, {0.5, 2}, {4, 4}}},
      {"ratio 4.01 dropped", {{0.5, 2.005}}, {{0, 0}, {4, 4}}},
      {"ratio exactly 0.25 kept", {{2, 0.5}}, {{0, 0}, {2, 0.5}, {4, 4}}},
      {"rest too fast dropped", {{3.9, 3.5}}, {{0, 0}, {4, 4}}},
      {"not a number dropped", {{std::nan(""), 1}}, {{0, 0}, {4, 4}}},
      {"same src keeps the first", {{1, 1}, {1, 1.5}}, {{0, 0}, {1, 1}, {4, 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stretch::clean_anchors(c.markers, 4, 4), c.want) << c.what;
  }
}

// Without markers the ratio is 3/2, so 1 maps to 1.5. The marker {1, 2} splits this into ratio 2
// up to source 1 and ratio 1 after it: 1.5 maps to 2 + 0.5 = 2.5. Times outside the source
// continue the nearest segment's ratio instead of being clamped.
TEST(StretchTimeMap, MapsThroughAnchorsAndExtrapolates) {
  stretch::StretchState st;
  st.source_length = 2;
  st.length = 3;
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, 1), 1.5);
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, 2), 3);
  st.markers = {{1, 2}};
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, 0.5), 1);
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, 1.5), 2.5);
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, -1), -2);  // first segment, ratio 2
  EXPECT_DOUBLE_EQ(stretch::dst_at(st, 3), 4);    // last segment, ratio 1
  // src_at must undo dst_at, also exactly on the marker and at both ends.
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0})
    EXPECT_NEAR(stretch::src_at(st, stretch::dst_at(st, t)), t, 1e-12);
  // Fewer than two anchors give no segment to map through, so the time comes back as it went in.
  EXPECT_DOUBLE_EQ(stretch::map_time({}, false, 7.5), 7.5);
  EXPECT_DOUBLE_EQ(stretch::map_time({{1, 2}}, true, 7.5), 7.5);
}

TEST(StretchTimeMap, SampleMapRoundsAndKeepsStrictOrder) {
  using Points = std::vector<std::pair<double, double>>;
  auto map = stretch::TimeMap::from_anchors({{0, 0}, {1, 2}, {2, 3}}, 96000, 144000, 48000);
  EXPECT_EQ(map.points, (Points{{0, 0}, {48000, 96000}, {96000, 144000}}));
  // Two interior anchors on the same sample: the first stays.
  map = stretch::TimeMap::from_anchors({{0, 0}, {1, 1}, {1.000001, 1.5}, {2, 2}}, 96000, 96000, 48000);
  // 1.000001 s is sample 48000.048, which rounds to 48000 like the anchor before it. Keeping both
  // would leave a segment with no source samples, so the second, with its target of 72000, is
  // dropped.
  EXPECT_EQ(map.points, (Points{{0, 0}, {48000, 48000}, {96000, 96000}}));
  // The last anchor rounding onto the one before: that point becomes the end.
  map =
      stretch::TimeMap::from_anchors({{0, 0}, {0.5, 0.5}, {1, 1}, {1.000001, 1.000001}}, 48000, 48000, 48000);
  EXPECT_EQ(map.points, (Points{{0, 0}, {24000, 24000}, {48000, 48000}}));
  // With no anchors the two lengths alone give the end points: 10 samples onto 20, so sample 5
  // maps to 10.
  map = stretch::TimeMap::from_anchors({}, 10, 20, 48000);
  EXPECT_EQ(map.points, (Points{{0, 0}, {10, 20}}));
  EXPECT_DOUBLE_EQ(map.dst_at(5), 10);
}

}  // namespace
