#pragma once
// The selection of the interface. It holds ids, never references: every user looks the ids
// up in the current snapshot, and the frame loop repairs the selection against each new one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace model {
struct Project;
struct Track;
struct Clip;
}  // namespace model

namespace app::app {

// The track id of the master in selections.
inline constexpr const char* k_master = "master";

struct DeviceRef {
  std::string track;   // a track id or "master"
  std::string device;  // a device id on that track
  bool operator==(const DeviceRef&) const = default;
};

struct Selection {
  std::optional<std::string> selected_track;
  std::vector<std::string> selected_tracks;  // the multi-selection, in the order picked
  std::optional<std::string> selected_clip;  // the primary clip
  std::vector<std::string> selected_clips;   // further selected clips
  std::optional<DeviceRef> selected_device;
  std::optional<DeviceRef> insert_selection;  // the insert slot picked in a track's list of inserts
  std::vector<std::size_t> selected_notes;    // indexes into the selected clip's notes
  bool notes_focus = false;          // the piano roll's notes were clicked last: select-all takes notes
  bool vocal_editor_active = false;  // the audio clip is open in the vocal note editor
};

// After a new snapshot: a selected clip that no track holds any more is dropped; a selected
// track that is gone is replaced by the first track (none without tracks); a device that no
// longer exists is dropped; the multi-selections keep only what still exists.
void repair_selection(Selection& selection, const model::Project& project);

// Lookups in a snapshot; null when absent. "master" is not a track here.
const model::Track* find_track(const model::Project& project, std::string_view id);
// The first clip with the id, with its track.
std::optional<std::pair<const model::Track*, const model::Clip*>> find_clip(const model::Project& project,
                                                                            std::string_view id);
bool device_exists(const model::Project& project, const DeviceRef& device);

// Selects a clip and its track (an id the project lacks keeps the track), clearing the further
// clips, the notes and the device.
void select_clip(Selection& selection, const model::Project& project, std::string_view clip_id);
// Selects a track alone (clip, device and multi-selection cleared).
void select_track(Selection& selection, std::string_view track_id);
// Selects a device and, unless it is on the master, its track (the track list is kept).
void select_device_on(Selection& selection, std::string_view track_id, std::string_view device_id);
// Track and device move together: a selected device on neither the selected track nor the
// master is dropped, so the inspector never shows one track's device under another's row.
void keep_device_with_track(Selection& selection);

// Whether the track's instrument is the drum sampler.
bool is_drum_track(const model::Track& track);

}  // namespace app::app
