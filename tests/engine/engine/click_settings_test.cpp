// The click track's settings view and setter.

#include "engine/engine/click_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/engine/engine/fixture.h"

namespace enginetest {
namespace {

// The click sits at index 0, where the view test edits it. Ids and names differ on purpose:
// "drums" can only reach the stored output "trk_bus" through the name "Drums", and "Guitar" is
// refused for its kind, not for being unknown.
model::Project click_project() {
  model::Project p = model::Project::new_("p", k_rate);
  auto click = track("trk_click", model::TrackKind::instrument);
  click.name = "Click";
  click.output = "monitor";
  click.instrument = device("fx_click", "click");
  auto gtr = track("trk_gtr");
  gtr.name = "Guitar";
  auto bus = track("trk_bus", model::TrackKind::bus);
  bus.name = "Drums";
  p.tracks = {click, gtr, bus};
  return p;
}

TEST(ClickSettings, SetterAcceptsSoundsOutputsAndClampsThroughTheRegistry) {
  struct Case {
    nlohmann::json args;
    std::string error;  // empty: succeeds
    // Null in the refused cases, so it must not be used as an index before the error branch has
    // been left.
    const char* key;
    nlohmann::json expect;
  };
  // Covers matching that ignores letter case, numbers in place of sound names (7 ends on the
  // fourth and last sound, bell) and clamping: 20 dB comes back as 12, -50 dB as -36.
  const Case cases[] = {
      {{{"sound", "Wood Block"}}, "", "sound", "wood"},
      {{{"sound", "cowbell"}}, "", "sound", "bell"},
      {{{"sound", 7}}, "", "sound", "bell"},
      {{{"sound", "clap"}}, "no click sound 'clap': beep, wood, tick or bell", nullptr, nullptr},
      {{{"sound", true}}, "sound is beep, wood, tick or bell", nullptr, nullptr},
      {{{"output", "MIX"}}, "", "output", "master"},
      {{{"output", "Outputs 3-4"}}, "", "output", "out 3-4"},
      {{{"output", "drums"}}, "", "output", "trk_bus"},
      {{{"output", "Guitar"}}, "output 'Guitar' is not a bus", nullptr, nullptr},
      {{{"output", "nowhere"}},
       "output 'nowhere' is not \"monitor\", \"out 3-4\", \"out 5-6\", \"out 7-8\", \"master\" or a bus",
       nullptr,
       nullptr},
      {{{"accent_db", 20}}, "", "accent_db", 12.0},
      {{{"level_db", -50}}, "", "level_db", -36.0},
      {{{"accent", false}}, "", "accent", false},
  };
  for (const auto& c : cases) {
    // A new project for each case keeps one accepted setting from showing up in the next.
    model::Project p = click_project();
    const auto status = engine::cue::click_set(p, "trk_click", c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(status.ok()) << c.args.dump();
      EXPECT_EQ(status.error(), c.error);
      continue;
    }
    ASSERT_TRUE(status.ok()) << c.args.dump() << ": " << status.error();
    // Reads the setting back through the view, so the setter and click_json have to agree on keys
    // and stored values.
    EXPECT_EQ(engine::cue::click_json(*p.track("trk_click"))[c.key], c.expect) << c.args.dump();
  }
}

TEST(ClickSettings, ViewNamesTheRoute) {
  model::Project p = click_project();
  p.tracks[0].output = "out 3-4";
  auto j = engine::cue::click_json(p.tracks[0]);
  EXPECT_EQ(j["in_mix"], false);
  EXPECT_EQ(j["output_note"], "Outputs 3-4: heard, never in a mix or export");
  EXPECT_EQ(j["sound"], "beep");
  EXPECT_EQ(j["accent"], true);
  p.tracks[0].output = "master";
  j = engine::cue::click_json(p.tracks[0]);
  EXPECT_EQ(j["in_mix"], true);
  EXPECT_EQ(j["output_note"], "in the mix (and in exports)");
  model::Project q = click_project();
  // Even an empty change is refused once the instrument is gone, and an unknown id gets an error
  // of its own.
  q.tracks[0].instrument.reset();
  EXPECT_EQ(engine::cue::click_set(q, "trk_click", nlohmann::json::object()).error(),
            "the click track lost its instrument");
  EXPECT_EQ(engine::cue::click_set(q, "trk_x", nlohmann::json::object()).error(), "no such track");
}

}  // namespace
}  // namespace enginetest
