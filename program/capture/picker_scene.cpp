/*
 * Serves a start-up request by polling: each frame's call returns early until the sound list is
 * loaded and enough frames have passed. It then consumes the request, selects and scrolls to a
 * track, and opens a picker according to the key. The value is applied last, as the query of
 * whichever picker is open.
 */
#include "program/capture/picker_scene.h"

#include <algorithm>

#include "app/app/app.h"
#include "app/app/picker/picker_app.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/picker/picker.h"
#include "app/features/sounds/sound_library.h"
#include "engine/model/project.h"

namespace app::capture {

std::pair<std::string, std::string> split_scene(const std::string& request) {
  const std::size_t eq = request.find('=');
  if (eq == std::string::npos) return {request, {}};
  // Later "=" signs stay in the value: "pick-fx=a=b" gives "pick-fx" and "a=b".
  return {request.substr(0, eq), request.substr(eq + 1)};
}

void serve_picker_scene(app::App& app, std::optional<std::string>& request, std::uint32_t frame) {
  if (!request) return;
  if (!app.shared_views.sounds.entries) {
    sounds_ui::request_sound_list(app);
    return;
  }
  if (frame < 7) return;
  const auto [key, value] = split_scene(*request);
  // Cleared before the track search, so a project without an instrument track isn't searched again
  // each frame; key and value are copies and outlive it.
  request.reset();
  const auto& tracks = app.project->tracks;
  const auto it = std::find_if(tracks.begin(), tracks.end(),
                               [](const model::Track& t) { return t.kind == model::TrackKind::instrument; });
  if (it == tracks.end()) return;
  const model::Track& track = *it;
  app.selection.selected_track = track.id;
  app.selection.selected_device =
      track.instrument ? std::optional(app::DeviceRef{track.id, track.instrument->id}) : std::nullopt;
  const auto index = static_cast<float>(it - tracks.begin());
  // Leaves one track visible above the selected one: index 3 scrolls by two track heights, index 0
  // clamps to 0.
  app.shared_views.arrange.vscroll = std::max(0.0f, (index - 1) * app.shared_views.arrange.track_height);
  if (key == "pick-fx" || key == "pick-inst") {
    picker::open_picker_for_selected_track(app, key == "pick-fx");
  } else if (key != "inst-slot" && !track.chain.empty()) {
    // Replacing the track's first effect.
    const panels::Rect lanes = app.regions.arrangement;
    picker::open_picker(app, picker::PickerMode::effect, track.id, track.chain.front().id,
                        {lanes.left + 200, lanes.top + 120, lanes.left + 300, lanes.top + 138});
  }
  if (auto& target = picker::state(app).target) target->query = value;
}

}  // namespace app::capture
