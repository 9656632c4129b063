#pragma once
// The views this build has, made for the application object.

#include "app/kit/views/view.h"

namespace app::app {
struct App;
}

namespace app::views {

// Makes the views this build has into the application's table; called once by the application
// object when it is created.
void make_views(app::App& app);

}  // namespace app::views
