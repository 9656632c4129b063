#pragma once
// The projects home over the application object.

#include "app/app/projects/projects_home.h"

namespace app::app {
struct App;
}

namespace app::projects_ui {

// The home's state, made on first use.
HomeState& home_state(app::App& app);

const HomeState& home_state(const app::App& app);

}  // namespace app::projects_ui
