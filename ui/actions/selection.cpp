/*
 * Looks up selected ids in a project and keeps the selection consistent with it. The select
 * functions change the selection at a click, and repair_selection later removes what the project
 * no longer holds. Both select_clip and repair_selection finish with keep_device_with_track,
 * because each may have changed the selected track before that.
 */
#include "ui/actions/selection.h"

#include <algorithm>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"

namespace app::app {

// A linear search; the pointer leads into `project` and must not outlive it or a change to its
// tracks.
const model::Track* find_track(const model::Project& project, std::string_view id) {
  for (const model::Track& t : project.tracks)
    if (t.id == id) return &t;
  return nullptr;
}

std::optional<std::pair<const model::Track*, const model::Clip*>> find_clip(const model::Project& project,
                                                                            std::string_view id) {
  for (const model::Track& t : project.tracks)
    for (const model::Clip& c : t.clips)
      if (c.id == id) return std::make_pair(&t, &c);
  return std::nullopt;
}

// The device must be on the track the reference names; the same id on another track does not
// count. Besides the chain, a track can hold it as its instrument or its midi_fx, while the master
// has only a chain.
bool device_exists(const model::Project& project, const DeviceRef& device) {
  auto in = [&](const std::vector<model::Plugin>& chain) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const model::Plugin& p) { return p.id == device.device; });
  };
  if (device.track == k_master) return in(project.master.chain);
  const model::Track* t = find_track(project, device.track);
  if (t == nullptr) return false;
  if (t->instrument && t->instrument->id == device.device) return true;
  if (t->midi_fx && t->midi_fx->id == device.device) return true;
  return in(t->chain);
}

// The track is settled before the device, since a replaced track can leave behind a device that
// still exists elsewhere. With tracks A, B and C, C selected and a device of B selected, removing
// C selects A, and the last call then drops B's device.
void repair_selection(Selection& s, const model::Project& project) {
  if (s.selected_clip && !find_clip(project, *s.selected_clip)) {
    // The note indexes mean nothing without their clip, so they go with it.
    s.selected_clip.reset();
    s.selected_notes.clear();
  }
  std::erase_if(s.selected_clips, [&](const std::string& id) { return !find_clip(project, id); });
  // The master is never found among the tracks, so it is exempted here and in the multi-selection;
  // otherwise each repair would drop it.
  if (s.selected_track && *s.selected_track != k_master &&
      find_track(project, *s.selected_track) == nullptr) {
    if (project.tracks.empty())
      s.selected_track.reset();
    else
      s.selected_track = project.tracks.front().id;
  }
  std::erase_if(s.selected_tracks,
                [&](const std::string& id) { return id != k_master && find_track(project, id) == nullptr; });
  if (s.selected_device && !device_exists(project, *s.selected_device)) s.selected_device.reset();
  keep_device_with_track(s);
}

void select_clip(Selection& s, const model::Project& project, std::string_view clip_id) {
  // A clip the snapshot does not hold yet (a reply can name a clip before the snapshot that
  // has it) is selected all the same and keeps the selected track; the next repair drops it
  // if it never comes.
  const std::optional<std::string> clip_id_before = s.selected_clip;
  // The track is set before the last call, which compares the device with the new track.
  if (auto found = find_clip(project, clip_id)) s.selected_track = found->first->id;
  s.selected_clip = std::string(clip_id);
  s.selected_clips.clear();
  // Note indices belong to the clip they were picked in: another clip starts with none.
  if (s.selected_clip != clip_id_before) s.selected_notes.clear();
  // A device stays selected while its track does.
  keep_device_with_track(s);
}

void select_track(Selection& s, std::string_view track_id) {
  s.selected_track = std::string(track_id);
  s.selected_tracks.clear();
  s.selected_clip.reset();
  s.selected_clips.clear();
  s.selected_notes.clear();
  s.selected_device.reset();
}

// A master device leaves the selected track alone, and the clip and notes stay selected in either
// case.
void select_device_on(Selection& s, std::string_view track_id, std::string_view device_id) {
  if (track_id != k_master) s.selected_track = std::string(track_id);
  s.selected_device = DeviceRef{std::string(track_id), std::string(device_id)};
}

// Does nothing while no track is selected, so a device can then stay selected by itself.
void keep_device_with_track(Selection& s) {
  if (s.selected_device && s.selected_track && s.selected_device->track != k_master &&
      s.selected_device->track != *s.selected_track)
    s.selected_device.reset();
}

bool is_drum_track(const model::Track& track) {
  return track.instrument && dsp::builtin_has(track.instrument->type, dsp::k_drum_kit);
}

}  // namespace app::app
