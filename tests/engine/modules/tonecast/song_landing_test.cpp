// Landing a song capture's rig: one undo step and one target asset across both landings, the
// track's own chain and knobs kept where they belong, the target at the engine rate, and
// failures that leave the project as it was.

#include "engine/modules/tonecast/song_landing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/commands/track_ref.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/commands_engine.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;
namespace tc = ::tonecast;

// A sine section of `seconds` at the capture rate.
std::vector<float> landing_section(double seconds) {
  // Thirty seconds give 1440000 samples; a fraction of a sample is cut off.
  std::vector<float> out(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.4f * std::sin(0.05f * static_cast<float>(i));
  return out;
}

// Calls the landing function directly with a ready-made rig, so no fitting runs. `job_` lives
// through the whole test because the gesture id and the written asset's id, which tie a second
// landing to the first, are kept in it.
class SongLandingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", settings_.path().c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", library_.path().c_str(), 1);
    h_.add_tracks(2);
    job_.rig = tc::Rig::starter(tc::Instrument::guitar, "high_gain");
    job_.rig.name = "Quick match";
    // Longer than the 20 seconds a landing keeps, so the cut shows in the asset's frame count.
    job_.target = landing_section(30);
    job_.track = "t1";  // names compare without letter case
  }
  void TearDown() override {
    unsetenv("TEMBRIX_LIBRARY_DIR");
    unsetenv("TEMBRIX_SETTINGS_DIR");
  }

  model::Project project() { return h_.engine->project(); }
  std::vector<model::Plugin> chain() { return project().tracks[1].chain; }
  // Call only once a rig is first in the chain: neither the index nor the parse result is checked.
  tc::Rig landed() { return *tc::Rig::parse(chain()[0].state); }
  // The engine's cached target section of an asset.
  std::shared_ptr<const tc::rig::TargetAudio> target(const std::string& asset) {
    return h_.engine->read_state()->targets->target_get(asset);
  }
  // Without `earlier` this is a first landing; a second one passes the asset id the first wrote.
  // The gesture check runs on success and failure alike, and its lock is released at the end of
  // that statement.
  commands::CmdResult land(const std::optional<std::string>& earlier = std::nullopt) {
    auto r = commands::tonecast::song_set_rig(*h_.engine, job_, earlier);
    EXPECT_FALSE(h_.engine->lock_state()->gesture.has_value()) << "the landing's gesture outlived it";
    return r;
  }
  json land_ok(const std::optional<std::string>& earlier = std::nullopt) {
    auto r = land(earlier);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    // A failed landing yields null json, since `value()` may be read only on success.
    return r.ok() ? r.value() : json();
  }

  test_support::TempDir settings_{"tembrix-landing-settings"};
  test_support::TempDir library_{"tembrix-landing-library"};
  cmdtest::Harness h_{commands::tonecast::command_list()};
  commands::tonecast::SongLanding job_;
};

TEST_F(SongLandingTest, BothLandingsMakeOneStepAndWriteTheTargetOnce) {
  // The eq goes in before the text and the undo depth are taken, so both describe a track that
  // already has a device, and the rig must land in front of it.
  h_.ok("fx_add", {{"target", "T1"}, {"type", "eq"}});
  const std::string before = h_.text();
  const std::size_t depth = h_.undo_depth();
  EXPECT_EQ(job_.gesture.size(), 10u);
  EXPECT_TRUE(job_.gesture.starts_with("rig_"));

  const json quick = land_ok();
  EXPECT_EQ(quick["rig"], "Quick match");
  EXPECT_EQ(quick["has_target"], true);
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].name, "Tonecast: Quick match");
  EXPECT_EQ(chain()[1].type, "eq");
  ASSERT_EQ(project().assets.size(), 1u);
  // Copied, because `project()` returns a temporary that is gone after this statement.
  const model::Asset asset = project().assets.begin()->second;
  EXPECT_EQ(asset.name, "Quick match target");
  EXPECT_EQ(asset.frames, 960000u);  // 20 of the 30 seconds
  EXPECT_TRUE(std::filesystem::exists(asset.path));
  EXPECT_EQ(job_.written_asset(), asset.id);
  const auto cached = target(asset.id);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->samples.size(), 960000u);
  EXPECT_EQ(landed().target, asset.id);
  // The rig stores the level of the section as cut, the same one the cache holds.
  EXPECT_DOUBLE_EQ(landed().target_rms, cached->rms);
  const std::string device_id = chain()[0].id;

  // Only the rig changes. The job keeps its gesture id, so the second landing can join the first
  // one's undo step.
  job_.rig = tc::Rig::starter(tc::Instrument::guitar, "crunch");
  job_.rig.name = "Learned match";
  const json learned = land_ok(job_.written_asset());
  EXPECT_EQ(learned["rig"], "Learned match");
  EXPECT_EQ(project().assets.size(), 1u);
  EXPECT_EQ(job_.written_asset(), asset.id);
  ASSERT_EQ(chain().size(), 2u);
  // The device is updated in place: its id is unchanged.
  EXPECT_EQ(chain()[0].id, device_id);
  EXPECT_EQ(landed().target, asset.id);
  EXPECT_EQ(h_.undo_depth(), depth + 1);

  h_.ok("undo");
  EXPECT_EQ(h_.text(), before);
}

TEST_F(SongLandingTest, KnobsSetBetweenLandingsSurviveAsTheirOwnStep) {
  land_ok();
  // Taken after the first landing. The gain, the bypass and the second landing then add one step
  // each, three in all: edits made in between keep the second landing from joining the first.
  const std::size_t depth = h_.undo_depth();
  h_.ok("tonecast_set", {{"track", "T1"}, {"gain", 7}});
  ASSERT_TRUE(h_.edit([](model::Project& p) -> commands::CmdResult {
    p.tracks[1].chain[0].bypass = true;
    return json::object();
  }));
  job_.rig.name = "Learned match";
  land_ok(job_.written_asset());
  // The second landing brings a new rig but leaves the user's gain and bypass as they were.
  EXPECT_EQ(chain()[0].params.at("gain"), 7.0);
  EXPECT_TRUE(chain()[0].bypass);
  EXPECT_EQ(h_.undo_depth(), depth + 3);
}

TEST_F(SongLandingTest, AnExistingRigKeepsItsChainButNotItsKnobs) {
  h_.ok("fx_add", {{"target", "T1"}, {"type", "eq"}});
  h_.ok("tonecast_load", {{"track", "T1"}, {"rig", "crunch guitar"}});
  h_.ok("tonecast_rig", {{"track", "T1"}, {"op", "add"}, {"kind", "Delay"}});
  h_.ok("tonecast_rig", {{"track", "T1"}, {"op", "add"}, {"kind", "od"}});
  h_.ok("tonecast_set", {{"track", "T1"}, {"gain", 9}});
  const tc::Rig mine = landed();
  const std::string device_id = chain()[0].id;
  // Both parts must hold something, and the job's chain must differ from this one; otherwise a
  // replaced chain could pass for a kept one.
  ASSERT_FALSE(mine.chain.pre.empty());
  ASSERT_FALSE(mine.chain.post.empty());
  ASSERT_NE(job_.rig.chain, mine.chain);

  // No earlier asset is passed, so this counts as a first landing even though the track already
  // has a rig. The chain stays the user's, while cabinet and voicing come from the capture.
  land_ok();
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].id, device_id);
  EXPECT_EQ(landed().chain, mine.chain);
  EXPECT_EQ(landed().cab_db, job_.rig.cab_db);
  EXPECT_EQ(landed().voicing, job_.rig.voicing);
  // The first landing is a new rig: the knobs return to its own.
  EXPECT_NE(chain()[0].params.at("gain"), 9.0);
}

TEST_F(SongLandingTest, TheTargetIsResampledToTheEngineRate) {
  // The new engine starts without the tracks SetUp added, so they are added again.
  h_.engine = test_support::commands_engine(44100, commands::tonecast::command_list());
  h_.add_tracks(2);
  land_ok();
  ASSERT_EQ(project().assets.size(), 1u);
  const model::Asset asset = project().assets.begin()->second;
  // 20 s at 44100 Hz is 882000 frames, where the capture rate would give 960000.
  EXPECT_EQ(asset.frames, 882000u);
  EXPECT_EQ(asset.sample_rate, 44100.0);
  EXPECT_EQ(target(asset.id)->samples.size(), 882000u);
}

TEST_F(SongLandingTest, AnUndoneTargetIsWrittenAgain) {
  land_ok();
  const std::string first = job_.written_asset();
  h_.ok("undo");
  // The undo took the asset out of the project, so the id passed here no longer names one. The
  // landing must write a new asset and point the rig at that.
  land_ok(first);
  ASSERT_EQ(project().assets.size(), 1u);
  EXPECT_NE(job_.written_asset(), first);
  EXPECT_EQ(landed().target, job_.written_asset());
  EXPECT_TRUE(project().assets.contains(job_.written_asset()));
}

TEST_F(SongLandingTest, FailuresLeaveTheProjectAsItWas) {
  const std::string before = h_.text();
  const std::size_t depth = h_.undo_depth();

  job_.track = "nowhere";
  const auto unknown = land();
  ASSERT_FALSE(unknown.ok());
  // The landing passes on the track lookup's own message.
  EXPECT_EQ(unknown.error(), commands::resolve_track(project(), "nowhere").error());

  job_.track = "T1";
  // The unsaved projects' audio folder cannot be made under a plain file.
  std::ofstream(library_.path() / "_unsaved") << "x";
  // The message may depend on the system, so the test asks only that there is one.
  const auto unwritable = land();
  ASSERT_FALSE(unwritable.ok());
  EXPECT_FALSE(unwritable.error().empty());

  EXPECT_EQ(h_.text(), before);
  EXPECT_EQ(h_.undo_depth(), depth);
  // Neither failure may leave an id behind, or a later landing would be handed an asset that was
  // never added.
  EXPECT_EQ(job_.written_asset(), "");
}

}  // namespace
