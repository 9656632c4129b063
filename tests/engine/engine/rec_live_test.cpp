// The live picture of a take: level columns per recording track.

#include "engine/engine/rec_live.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/engine/recorder.h"

namespace enginetest {
namespace {

constexpr std::size_t k_live_channels = 3;
constexpr std::uint64_t k_live_skip = 10;

// A stereo track, a mono one and one whose second channel the input lacks (it reads as
// silence).
const engine::Live::Tracks k_live_tracks = {{"st", {0, 1}}, {"mono", {2}}, {"half", {1, 7}}};

// Channel c of frame f: a different wobble per channel, so that the lows and highs of a
// column come from different frames and channels.
float live_sample(std::size_t c, std::size_t f) {
  return static_cast<float>(((f * (7 + 2 * c) + 13 * c) % 101)) / 50.0f - 1.0f;
}

// The columns as they should be: per frame the lowest and highest of the track's channels,
// per column of 256 frames after the skipped ones the lowest low and the highest high.
std::vector<std::pair<float, float>> live_expected(const std::vector<std::uint64_t>& channels,
                                                   std::size_t frames) {
  std::vector<std::pair<float, float>> out;
  for (std::size_t f = k_live_skip; f < frames; ++f) {
    float lo = 0.0f;
    float hi = 0.0f;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const float v = channels[i] < k_live_channels ? live_sample(channels[i], f) : 0.0f;
      lo = i == 0 ? v : std::min(lo, v);
      hi = i == 0 ? v : std::max(hi, v);
    }
    if ((f - k_live_skip) % engine::k_bin_frames == 0) {
      out.emplace_back(lo, hi);
    } else {
      out.back() = {std::min(out.back().first, lo), std::max(out.back().second, hi)};
    }
  }
  return out;
}

// However the recorder hands the frames over (at once, or in pieces that end inside a
// column), every track gets the same columns.
TEST(LiveRecording, ColumnsDoNotDependOnHowTheFramesArrive) {
  constexpr std::size_t k_live_frames = 1500;
  const std::vector<std::vector<std::size_t>> deliveries = {
      {k_live_frames}, {5, 100, 300, 1, 511, 583}, {256, 1244}};
  for (const auto& pieces : deliveries) {
    SCOPED_TRACE(testing::Message() << pieces.size() << " pieces");
    engine::Live live;
    live.start(k_live_tracks, k_live_skip, 0, 48000);
    engine::Rec rec;
    rec.channels = k_live_channels;
    rec.input.resize(k_live_channels);
    std::size_t f = 0;
    for (std::size_t n : pieces) {
      for (std::size_t k = 0; k < n; ++k, ++f) {
        for (std::size_t c = 0; c < k_live_channels; ++c) rec.input[c].push_back(live_sample(c, f));
      }
      live.advance_from(rec);
    }
    const engine::LiveCopy copy = live.snapshot();
    EXPECT_EQ(copy.length, k_live_frames - k_live_skip);
    ASSERT_EQ(copy.tracks.size(), k_live_tracks.size());
    for (std::size_t t = 0; t < k_live_tracks.size(); ++t) {
      SCOPED_TRACE(k_live_tracks[t].first);
      const auto want = live_expected(k_live_tracks[t].second, k_live_frames);
      ASSERT_EQ(copy.tracks[t].mins.size(), want.size());
      ASSERT_EQ(copy.tracks[t].maxs.size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(copy.tracks[t].mins[k], want[k].first) << k;
        EXPECT_EQ(copy.tracks[t].maxs[k], want[k].second) << k;
      }
    }
  }
}

// Of equal extremes the earlier stays, so which of +0 and -0 a silent stretch shows depends on
// which came first; a column with a NaN keeps to the same frame-by-frame rule.
TEST(LiveRecording, ZerosAndNansFoldInFrameOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, float>> samples;  // frame, value; every other frame 0.5
    bool min_negative_zero;
  };
  const std::vector<Case> cases = {
      {"+0 first", {{3, 0.0f}, {7, -0.0f}}, false},
      {"-0 first", {{3, -0.0f}, {200, 0.0f}}, true},
      {"-0 at the column's tail", {{251, -0.0f}}, true},
      {"NaN between the zeros", {{1, -0.0f}, {2, std::nanf("")}, {9, 0.0f}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Live live;
    live.start({{"mono", {0}}}, 0, 0, 48000);
    engine::Rec rec;
    rec.channels = 1;
    rec.input.assign(1, std::vector<float>(engine::k_bin_frames, 0.5f));
    for (const auto& [f, v] : c.samples) rec.input[0][f] = v;
    live.advance_from(rec);
    const engine::LiveCopy copy = live.snapshot();
    ASSERT_EQ(copy.tracks.size(), 1u);
    ASSERT_EQ(copy.tracks[0].mins.size(), 1u);
    EXPECT_EQ(copy.tracks[0].mins[0], 0.0f);
    EXPECT_EQ(std::signbit(copy.tracks[0].mins[0]), c.min_negative_zero);
    EXPECT_EQ(copy.tracks[0].maxs[0], 0.5f);
  }
}

}  // namespace
}  // namespace enginetest
