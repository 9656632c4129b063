#include "engine/engine/track_lookup.h"

#include "engine/model/project.h"

namespace engine {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
}  // namespace

util::Result<std::string> find_track(const model::Project& project, std::string_view text) {
  for (const auto& t : project.tracks) {
    if (t.id == text) return t.id;
  }
  const std::string want = lower(text);
  const model::Track* found = nullptr;
  for (const auto& t : project.tracks) {
    if (lower(t.name) != want) continue;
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
