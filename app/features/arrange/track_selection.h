#pragma once
// Selecting tracks in the arrangement (plain, Shift range from the anchor, Command toggle),
// which tracks an action applies to, and removing tracks in one command. Main thread.

#include <string>
#include <string_view>
#include <vector>

namespace model {
struct Project;
}
namespace app::app {
struct App;
struct Selection;
}  // namespace app::app

namespace app::arrange_edit {

// Modifiers of the click: Shift extends from the anchor, Command toggles; the clip selection is
// cleared.
void select_track_click(app::Selection& selection, const model::Project& project, bool shift, bool command,
                        std::string_view track);
// The selection is valid while the anchor is set and itself selected.
bool is_track_selected(const model::Project& project, const app::Selection& selection,
                       std::string_view track);
// The whole selection (project order) when `track` is in a selection of two or more, else [track].
std::vector<std::string> tracks_to_act_on(const model::Project& project, const app::Selection& selection,
                                          std::string_view track);

}  // namespace app::arrange_edit
