/*
 * Resolves a user's text to a track id in two passes, ids before names, so a track that is named
 * like another track's id cannot hide it. A failure lists the choices for the user.
 */
#include "engine/engine/track_lookup.h"

#include "engine/model/project.h"
#include "engine/util/unicode.h"

namespace engine {

util::Result<std::string> find_track(const model::Project& project, std::string_view text) {
  for (const auto& t : project.tracks) {
    if (t.id == text) return t.id;
  }
  const std::string want = util::unicode_lower(text);
  const model::Track* found = nullptr;
  for (const auto& t : project.tracks) {
    if (util::unicode_lower(t.name) != want) continue;
    // A second match is an error rather than a silent pick of the first.
    if (found != nullptr) {
      return util::fail("several tracks are named '" + std::string(text) + "' — use the track id");
    }
    found = &t;
  }
  if (found != nullptr) return found->id;
  std::string list;
  for (const auto& t : project.tracks) {
    if (!list.empty()) list += ", ";
    list += t.name + " (" + t.id + ")";
  }
  return util::fail("no track '" + std::string(text) + "'. Tracks: " + list);
}

}  // namespace engine
