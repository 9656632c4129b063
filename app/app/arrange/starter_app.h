#pragma once
// The starter beat over the application object.

#include "app/features/arrange/starter.h"

namespace app::app {
struct App;
}

namespace app::arrange {

void on_beat_made(app::App& app, const BeatMade& result);

}  // namespace app::arrange
