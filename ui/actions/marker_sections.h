#pragma once
// The song-section names a marker is added with from the ruler's "Add…" submenu: ten fixed
// names; verses and choruses are numbered after the markers already named for them. Pure.

#include <array>
#include <string>
#include <string_view>

#include "ui/actions/context_menus.h"

namespace model {
struct Project;
}  // namespace model

namespace app::actions {

inline constexpr std::array<std::string_view, 10> k_section_names = {
    "Intro", "Verse", "Pre-chorus", "Chorus", "Bridge", "Break", "Build", "Drop", "Solo", "Outro"};

// The name a new marker of `section` gets: "Verse", "Pre-chorus" and "Chorus" get a space and
// 1 + the number of markers whose name, lower-cased, begins with the section's lower-cased
// name; the others their name alone.
std::string marker_section_name(const model::Project& project, std::string_view section);

// One entry per section name, in order; each sends "marker_add" with its name and `time`
// (null when not finite) and closes the menu.
menu::Menu marker_section_menu(const model::Project& project, double time);

}  // namespace app::actions
