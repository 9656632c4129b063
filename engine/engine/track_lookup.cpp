#include "engine/engine/track_lookup.h"

#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace engine {

util::Result<std::string> find_track(const model::Project& project, std::string_view text) {
  for (const auto& t : project.tracks) {
    if (t.id == text) return t.id;
  }
  const std::string want = util::ascii_lower(text);
  const model::Track* found = nullptr;
  for (const auto& t : project.tracks) {
    if (util::ascii_lower(t.name) != want) continue;
    if (found != nullptr) {
      return util::fail("several tracks are named '" + std::string(text) + "' — use the track id");
    }
    found = &t;
  }
  if (found != nullptr) return found->id;
  std::string names;
  for (const auto& t : project.tracks) names += (names.empty() ? "" : ", ") + t.name;
  return util::fail("no track '" + std::string(text) + "'. Tracks: " + names);
}

}  // namespace engine
