// Printing a click track to audio through the engine: the default range in bars, the new
// track and clip under the click track, the float WAV it writes with a click on the sample of
// every beat at several tempi, the errors, and undo.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>

#include "engine/commands/click_track_cmds.h"
#include "engine/media/decode.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;

struct ClickBounce : ::testing::Test {
  test_support::TempDir tmp{"tembrix-click-bounce"};
  void SetUp() override { setenv("TEMBRIX_LIBRARY_DIR", tmp.path().c_str(), 1); }
  void TearDown() override { unsetenv("TEMBRIX_LIBRARY_DIR"); }

  // The samples of the bounced asset, read back from its file.
  static std::vector<float> wav_of(cmdtest::Harness& h, const std::string& asset) {
    const model::Project p = h.engine->project();
    const auto it = p.assets.find(asset);
    EXPECT_NE(it, p.assets.end());
    if (it == p.assets.end()) return {};
    std::ifstream f(it->second.path, std::ios::binary);
    char head[22] = {};
    f.read(head, sizeof head);
    EXPECT_EQ(static_cast<unsigned char>(head[20]) | static_cast<unsigned char>(head[21]) << 8, 3)
        << "a 32-bit float WAV";
    auto d = media::decode(it->second.path);
    EXPECT_TRUE(d.ok());
    return d.ok() ? d->channels.at(0) : std::vector<float>{};
  }
};

// Samples where a click starts: sound after silence.
std::vector<std::size_t> starts(const std::vector<float>& x) {
  std::vector<std::size_t> out;
  std::size_t quiet = 1000;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != 0.0f) {
      if (quiet >= 200) out.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

TEST_F(ClickBounce, ClicksOnTheSampleOfEveryBeatAtSeveralTempi) {
  for (double bpm : {120.0, 97.0, 173.0}) {
    SCOPED_TRACE(bpm);
    cmdtest::Harness h;
    h.ok("tempo_set", {{"bpm", bpm}});
    h.ok("click_track_add");
    const json r = h.ok("click_bounce");
    const tempo::TempoMap map(bpm, 4, 4);
    EXPECT_EQ(r["start"], 0.0);
    EXPECT_NEAR(r["end"].get<double>(), map.bar_to_sec(8), 0.0005);  // eight bars at least
    EXPECT_EQ(r["channels"], 1);
    EXPECT_EQ(r["source_muted"], true);
    EXPECT_EQ(r["output"], "monitor");
    EXPECT_LT(r["peak_dbfs"].get<double>(), 0.0);
    EXPECT_GT(r["peak_dbfs"].get<double>(), -40.0);
    const std::vector<float> x = wav_of(h, r["asset"]);
    ASSERT_FALSE(x.empty());
    std::vector<std::size_t> want;
    for (int b = 0; b < 32; ++b) {
      // A click starts at the first sample at or after its beat; its first sample may be 0.
      want.push_back(static_cast<std::size_t>(std::ceil(map.beat_to_sec(b) * 48000 - 1e-6)));
    }
    std::vector<std::size_t> got = starts(x);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(got[i] - want[i], 1u) << i;
  }
}

TEST_F(ClickBounce, TrackClipRangesAndErrors) {
  cmdtest::Harness h;
  EXPECT_EQ(h.err("click_bounce"), "there is no click track: add one with click_track_add");
  h.add_tracks(1);
  EXPECT_EQ(h.err("click_bounce", {{"track", "T0"}}),
            "'T0' is not a click track (click_track_add makes one)");
  const std::string click = h.ok("click_track_add")["track"];
  h.ok("track_set", {{"track", click}, {"volume_db", -6}, {"pan", 0.25}});
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.tracks[0].clips.push_back(model::Clip::audio("a", "ast_none", 30, 7));  // ends at 37 s
                 return json::object();
               }).ok());
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  struct Case {
    json args;
    std::string want;
  } errors[] = {
      {{{"start", 10}, {"end", 10.005}}, "the range to bounce is empty"},
      {{{"start", true}}, "start is seconds or a bar"},
      {{{"end", json::array()}}, "end is seconds or a bar"},
  };
  for (const Case& c : errors) EXPECT_EQ(h.err("click_bounce", c.args), c.want) << c.args.dump();
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), depth);

  json r = h.ok("click_bounce", {{"mute_source", false}, {"name", "Click stem"}});
  EXPECT_EQ(r["end"], 38.0);  // the bar line after the last clip's end
  EXPECT_EQ(r["source_muted"], false);
  model::Project p = h.engine->project();
  ASSERT_EQ(p.tracks.size(), 3u);
  const model::Track& under = p.tracks[2];
  EXPECT_EQ(p.tracks[1].id, click);
  EXPECT_EQ(under.id, r["track"]);
  EXPECT_EQ(under.name, "Click stem");
  EXPECT_EQ(under.kind, model::TrackKind::audio);
  EXPECT_EQ(under.output, "monitor");
  EXPECT_DOUBLE_EQ(under.pan, 0.25);
  ASSERT_EQ(under.clips.size(), 1u);
  EXPECT_DOUBLE_EQ(under.clips[0].gain_db, -6);
  EXPECT_DOUBLE_EQ(under.clips[0].length, 38);
  EXPECT_FALSE(p.tracks[1].mute);
  h.ok("undo");
  EXPECT_EQ(h.text(), before);

  // Ranges in bars and words; a start before 0 starts at 0; the loop end counts when later.
  r = h.ok("click_bounce", {{"start", "bar 3"}, {"end", "bar 5"}});
  EXPECT_EQ(r["start"], 4.0);
  EXPECT_EQ(r["seconds"], 4.0);
  r = h.ok("click_bounce", {{"start", -3}, {"end", 1}, {"mute_source", "no"}});
  EXPECT_EQ(r["start"], 0.0);
  EXPECT_EQ(r["source_muted"], true);
  h.ok("loop_set", {{"start", 40}, {"end", 41.5}});
  r = h.ok("click_bounce");
  EXPECT_EQ(r["end"], 42.0);
}

TEST(ClickPeak, LargestMagnitudeOverChannelsSkippingNaN) {
  EXPECT_EQ(commands::timeline_cmds::click_peak({}), 0.0f);
  EXPECT_EQ(commands::timeline_cmds::click_peak({{0.0f, 0.0f}}), 0.0f);
  EXPECT_EQ(commands::timeline_cmds::click_peak({{-0.5f, NAN}, {0.25f}}), 0.5f);
  EXPECT_EQ(commands::timeline_cmds::default_click_name(), "Click");
}

}  // namespace
