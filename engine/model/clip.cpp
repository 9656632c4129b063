#include "engine/model/clip.h"

#include <utility>

#include "engine/model/ids.h"

namespace model {

Clip Clip::midi(std::string name, std::vector<Note> notes, double start, double length) {
  Clip c;
  c.id = new_id("clip");
  c.name = std::move(name);
  c.kind = ClipKind::midi;
  c.start = start;
  c.length = length;
  c.notes = std::move(notes);
  return c;
}

Clip Clip::audio(std::string name, std::string asset, double start, double length) {
  Clip c;
  c.id = new_id("clip");
  c.name = std::move(name);
  c.kind = ClipKind::audio;
  c.start = start;
  c.length = length;
  c.asset = std::move(asset);
  return c;
}

}  // namespace model
