#pragma once
// The waveform peaks asked for over the application object.

#include "app/features/arrange/peaks.h"

namespace app::app {
struct App;
}

namespace app::arrange {

// The same for the arrangement's cache, over the application.
PeaksPtr request_peaks(app::App& app, const std::string& asset);

}  // namespace app::arrange
