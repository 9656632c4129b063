/*
 * Hands out the projects home's single record, kept in the application's view states, so the
 * drawing code and the project actions work on the same copy.
 */
#include "app/app/projects/projects_home_app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/app/projects/welcome.h"
#include "app/app/view_sink.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/projects/project_pictures.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/widgets.h"
#include "engine/library/paths.h"
#include "panels/widgets.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {

HomeState& home_state(app::App& app) { return app.view_states.of<HomeState>(); }

// A read-only application takes this path, through read instead of of.
const HomeState& home_state(const app::App& app) { return app.view_states.read<HomeState>(); }

}  // namespace app::projects_ui
