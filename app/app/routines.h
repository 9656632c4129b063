#pragma once
// Small routines of the application object used by start-up fixtures, the Delete key and the
// capture runs. Main thread.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app::app {

struct App;

// Selects the track with exactly this id and its first audio clip, frames that clip in the
// clip editor with 1 s on each side, and shows the track's take lanes (also without an audio
// clip). No id, or no such track: nothing changes.
void select_track_by_id(App& app, const std::optional<std::string>& track_id);
// The numbers under "time" of the objects in `markers`, in order (others skipped).
std::vector<double> warp_marker_times(const nlohmann::json& markers);
// [{"index": i, "clear": true}, …] for the note indexes, in order: the `audio_tune` edits that
// clear what was done to those notes.
nlohmann::json note_edit_clear_items(const std::vector<std::size_t>& indexes);

}  // namespace app::app
