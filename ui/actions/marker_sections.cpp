/*
 * Offers the fixed section names as menu entries that add a marker at a given time. Each entry
 * carries its finished command arguments, so the numbering reflects the markers present when the
 * menu was built.
 */
#include "ui/actions/marker_sections.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace app::actions {

std::string marker_section_name(const model::Project& project, std::string_view section) {
  if (section != "Verse" && section != "Pre-chorus" && section != "Chorus") return std::string(section);
  const std::string prefix = util::ascii_lower(section);
  // Only the start of a name counts: with "Verse 1" and "verse two" present the next is "Verse 3",
  // while "Pre-chorus 1" does not count towards "Chorus".
  const auto same = std::count_if(
      project.markers.begin(), project.markers.end(),
      [&](const automation::Marker& m) { return util::ascii_lower(m.name).starts_with(prefix); });
  return std::string(section) + " " + std::to_string(same + 1);
}

menu::Menu marker_section_menu(const model::Project& project, double time) {
  menu::Menu out;
  for (std::string_view section : k_section_names) {
    menu::MenuEntry e;
    e.text = std::string(section);
    const nlohmann::json args = {{"name", marker_section_name(project, section)},
                                 {"time", util::finite_or_null(time)}};
    e.action = {menu::MenuAction::Kind::command, "marker_add", args.dump()};
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace app::actions
