#pragma once
// The projects view: drawn by the frame loop in place of the main layout while it is shown.
// The host draws the bar (mark, "Back to", the four buttons, the search field) and a scrolling
// body; the body (the projects home) reports at most one action a frame, and the host has the
// application carry it out (app/app/projects/project_actions.h `carry_out`). Main thread.

#include <functional>
#include <optional>
#include <string>

#include "app/kit/views/view.h"
#include "ui/projects_model/home_model.h"
#include "ui/projects_model/project_dialog.h"

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}

namespace app::projects_ui {

// The project dialog slot holds the project views' dialog value.
using ProjectDialog = projects_ui::ProjectDialog;

// "Back to <name>" when a project is open (it has a folder or a track); a name of 31 or more
// characters (code points) is cut to its first 29 and "…".
std::optional<std::string> back_label(const model::Project& project);

struct HomeState;

// The body drawn under the header, one action or none; the projects home unless
// another body is registered (an empty function restores it).
using BodyFn = std::function<std::optional<firstrun::HomeAction>(const views::ViewIo& io, HomeState& state,
                                                                 const views::Area& area)>;
void register_body(BodyFn body);

// Draws the home over the whole window from the snapshot and its record `state`, and has the
// application carry out its choice.
void projects_home_screen(const views::ViewIo& io, HomeState& state, panels::Rect screen);

}  // namespace app::projects_ui
