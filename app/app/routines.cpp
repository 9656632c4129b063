/*
 * Selects a track by id and converts between JSON and plain vectors for marker times and note
 * edits; nothing here sends a command.
 */
#include "app/app/routines.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/takes/take_comp.h"
#include "engine/model/project.h"

namespace app::app {

void select_track_by_id(App& app, const std::optional<std::string>& track_id) {
  if (!track_id || !app.project) return;
  const model::Track* track = find_track(*app.project, *track_id);
  if (track == nullptr) return;
  app.selection.selected_track = *track_id;
  // On a track with only MIDI clips the loop finds nothing, and the selected clip and the editor's
  // track and range stay as they were.
  for (const model::Clip& c : track->clips) {
    if (c.kind == model::ClipKind::midi) continue;
    app.selection.selected_clip = c.id;
    app.shared_views.editor.editor_track = *track_id;
    // A clip at 4 s lasting 3 s gives 3 to 8; one at 0 gives a range from -1, as nothing clamps it
    // here.
    app.shared_views.editor.editor_range = {c.start - 1.0, c.start + c.length + 1.0};
    break;
  }
  app.shared_views.arrange.take_lanes_shown.insert(*track_id);
}

std::vector<double> warp_marker_times(const nlohmann::json& markers) {
  std::vector<double> times;
  if (!markers.is_array()) return times;
  for (const nlohmann::json& m : markers) {
    if (!m.is_object()) continue;
    auto t = m.find("time");
    if (t != m.end() && t->is_number()) times.push_back(t->get<double>());
  }
  return times;
}

nlohmann::json note_edit_clear_items(const std::vector<std::size_t>& indexes) {
  nlohmann::json items = nlohmann::json::array();
  for (std::size_t i : indexes) items.push_back({{"index", i}, {"clear", true}});
  return items;
}

}  // namespace app::app
