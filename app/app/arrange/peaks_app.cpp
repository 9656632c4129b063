/*
 * Requests waveform peaks through the application's view io with the arrangement's shared cache,
 * which on_beat_made and on_retry_reply clear.
 */
#include "app/app/arrange/peaks_app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/kit/widgets/clip_paint.h"
#include "engine/model/project.h"

namespace app::arrange {

PeaksPtr request_peaks(app::App& app, const std::string& asset) {
  return request_peaks(app::AppViewIo(app).io(), app.shared_views.arrange.peaks, asset);
}

}  // namespace app::arrange
