// The section names a marker is added with: their order, which of them are numbered and how
// the number counts the markers already there, and the command each sends.
#include "ui/actions/marker_sections.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/model/project.h"

namespace {

using json = nlohmann::json;
namespace au = app::actions;

model::Project with_markers(const std::vector<std::string>& names) {
  model::Project p;
  double t = 0;
  for (const std::string& n : names)
    p.markers.push_back({"m" + std::to_string(p.markers.size()), n, t++, 0, ""});
  return p;
}

TEST(MarkerSections, VersesAndChorusesCountTheirMarkers) {
  struct {
    std::vector<std::string> markers;
    const char* section;
    const char* name;
  } cases[] = {
      {{}, "Verse", "Verse 1"},
      {{}, "Intro", "Intro"},
      {{"Intro", "Intro"}, "Intro", "Intro"},  // never numbered
      {{"Chorus 1", "chorus 2"}, "Chorus", "Chorus 3"},
      {{"Pre-chorus 1", "Chorus 1"}, "Chorus", "Chorus 2"},  // "Pre-chorus" does not begin with it
      {{"Pre-Chorus", "Verse"}, "Pre-chorus", "Pre-chorus 2"},
      {{"VERSE A", "Versus", "The verse"}, "Verse", "Verse 2"},  // begins with, case ignored
      {{"Drop"}, "Drop", "Drop"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(au::marker_section_name(with_markers(c.markers), c.section), c.name) << c.section;
}

TEST(MarkerSections, MenuSendsOneMarkerAddPerName) {
  const model::Project p = with_markers({"Verse 1"});
  const app::menu::Menu menu = au::marker_section_menu(p, 12.5);
  std::vector<std::string> texts;
  for (const auto& e : menu) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Intro", "Verse", "Pre-chorus", "Chorus", "Bridge", "Break",
                                             "Build", "Drop", "Solo", "Outro"}));
  for (const auto& e : menu) {
    EXPECT_EQ(e.action.kind, app::menu::MenuAction::Kind::command);
    EXPECT_EQ(e.action.name, "marker_add");
    EXPECT_TRUE(e.close_on_click);
  }
  EXPECT_EQ(json::parse(menu[1].action.args), (json{{"name", "Verse 2"}, {"time", 12.5}}));
  EXPECT_EQ(json::parse(menu[4].action.args), (json{{"name", "Bridge"}, {"time", 12.5}}));
  // A time that is not finite goes as null.
  const auto odd = au::marker_section_menu(p, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(json::parse(odd[0].action.args)["time"].is_null());
}

}  // namespace
