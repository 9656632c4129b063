#include "ui/actions/selection.h"

#include <algorithm>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"

namespace app::app {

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

void repair_selection(Selection& s, const model::Project& project) {
  if (s.clip && !find_clip(project, *s.clip)) {
    s.clip.reset();
    s.notes.clear();
  }
  std::erase_if(s.clips, [&](const std::string& id) { return !find_clip(project, id); });
  if (s.track && *s.track != k_master && find_track(project, *s.track) == nullptr) {
    if (project.tracks.empty())
      s.track.reset();
    else
      s.track = project.tracks.front().id;
  }
  std::erase_if(s.tracks,
                [&](const std::string& id) { return id != k_master && find_track(project, id) == nullptr; });
  if (s.device && !device_exists(project, *s.device)) s.device.reset();
  keep_device_with_track(s);
}

void select_clip(Selection& s, const model::Project& project, std::string_view clip_id) {
  auto found = find_clip(project, clip_id);
  if (!found) return;
  s.clip = std::string(clip_id);
  s.track = found->first->id;
  s.clips.clear();
  s.notes.clear();
  s.device.reset();
}

void select_track(Selection& s, std::string_view track_id) {
  s.track = std::string(track_id);
  s.tracks.clear();
  s.clip.reset();
  s.clips.clear();
  s.notes.clear();
  s.device.reset();
}

void select_device_on(Selection& s, std::string_view track_id, std::string_view device_id) {
  if (track_id != k_master) s.track = std::string(track_id);
  s.device = DeviceRef{std::string(track_id), std::string(device_id)};
}

void keep_device_with_track(Selection& s) {
  if (s.device && s.track && s.device->track != k_master && s.device->track != *s.track) s.device.reset();
}

bool is_drum_track(const model::Track& track) {
  return track.instrument && dsp::builtin_has(track.instrument->type, dsp::k_drum_kit);
}

}  // namespace app::app
