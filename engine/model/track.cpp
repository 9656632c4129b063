/*
 * Builds a new track from the member defaults, a fresh id and a palette colour that wraps around
 * by index.
 */
#include "engine/model/track.h"

#include <utility>

#include "engine/model/ids.h"

namespace model {

Track Track::new_(TrackKind kind, std::string name, std::size_t index) {
  Track t;
  t.id = new_id("trk");
  t.name = std::move(name);
  t.kind = kind;
  t.color = std::string(k_track_palette[index % k_track_palette.size()]);
  t.input = {0};
  t.output = "master";
  return t;
}

}  // namespace model
