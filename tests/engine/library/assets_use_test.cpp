// What keeps a project's audio assets: a captured rig's target section, which only the rig's
// state text names, counts as used so that clean-up keeps it.

#include "engine/library/assets_use.h"

#include <gtest/gtest.h>

#include "engine/dsp/tonecast/rig.h"

namespace {

// Two assets, and one audio track (named `track_name`) whose Tonecast rig captured
// "asset_target".
model::Project rig_project(const std::string& track_name) {
  model::Project project = model::Project::new_("P", 48000);
  for (const char* id : {"asset_target", "asset_loose"}) {
    model::Asset a;
    a.id = id;
    a.path = std::string("audio/") + id + ".wav";
    project.assets[id] = a;
  }
  tonecast::Rig rig = tonecast::Rig::starter(tonecast::Instrument::guitar, "crunch");
  rig.target = "asset_target";
  model::Track track = model::Track::new_(model::TrackKind::audio, track_name, 0);
  model::Plugin device;
  device.type = "tonecast";
  device.state = rig.to_state();
  track.chain.push_back(device);
  project.tracks.push_back(track);
  return project;
}

TEST(AssetsUse, ACapturedRigKeepsItsTargetSection) {
  const library::AssetUsers users = library::used_assets(rig_project("Gtr"));
  ASSERT_TRUE(users.contains("asset_target"));
  EXPECT_EQ(users.at("asset_target"), std::vector<std::string>{"a captured rig's target section"});
  EXPECT_FALSE(users.contains("asset_loose"));
}

// A setting that names the asset is found as well: the rig's mark comes after it.
TEST(AssetsUse, ARigTargetAlsoNamedByATrackSettingListsBoth) {
  const library::AssetUsers users = library::used_assets(rig_project("asset_target"));
  ASSERT_TRUE(users.contains("asset_target"));
  EXPECT_EQ(users.at("asset_target"),
            (std::vector<std::string>{"a track setting", "a captured rig's target section"}));
}

}  // namespace
