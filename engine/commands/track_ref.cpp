/*
 * Turns the track references in command arguments into ids or tracks, and finds unused names by
 * trying numbers against name_taken. Both resolvers rely on engine::find_track, so they fail with
 * the same texts.
 */
#include "engine/commands/track_ref.h"

#include "engine/engine/engine.h"
#include "engine/engine/session.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace commands {

namespace {

bool name_taken(const model::Project& project, std::string_view name) {
  for (const auto& t : project.tracks) {
    if (util::ascii_equal_ci(t.name, name)) return true;
  }
  return false;
}

}  // namespace

util::Result<std::string> resolve_track(const model::Project& project, std::string_view reference) {
  return engine::find_track(project, reference);
}

util::Result<model::Track*> resolve_track_mut(engine::EngineState& state, std::string_view reference) {
  model::Project& project = state.project;
  // An empty answer here is not an error yet: the full search below settles it and supplies the
  // error text.
  if (const std::optional<std::size_t> at = engine::indexed_track(project, state.index, reference))
    return &project.tracks[*at];
  auto id = engine::find_track(project, reference);
  if (!id) return util::fail(id.error());
  return project.track_mut(*id);
}

std::string free_track_name(const model::Project& project, std::string_view wanted) {
  if (!name_taken(project, wanted)) return std::string(wanted);
  // With tracks "Bass" and "bass 2", wanted "Bass" gives "Bass 3".
  for (std::size_t n = 2;; ++n) {
    std::string name = std::string(wanted) + " " + std::to_string(n);
    if (!name_taken(project, name)) return name;
  }
}

std::string unique_track_name(const model::Project& project, std::string_view base) {
  // Numbers from the start even when the bare base is free, so "Audio" in a project without tracks
  // gives "Audio 1".
  for (std::size_t n = 1;; ++n) {
    std::string name = std::string(base) + " " + std::to_string(n);
    if (!name_taken(project, name)) return name;
  }
}

std::vector<std::string> audio_clip_ids(const std::vector<model::Clip>& clips) {
  std::vector<std::string> out;
  for (const auto& c : clips) {
    if (c.kind == model::ClipKind::audio) out.push_back(c.id);
  }
  return out;
}

}  // namespace commands
