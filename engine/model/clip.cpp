#include "engine/model/clip.h"

#include <utility>

#include "engine/model/ids.h"

namespace model {

namespace {

// A new clip under a fresh id: its name, kind and place; the rest as a default clip has it.
Clip fresh(std::string name, ClipKind kind, double start, double length) {
  Clip c;
  c.id = new_id("clip");
  c.name = std::move(name);
  c.kind = kind;
  c.start = start;
  c.length = length;
  return c;
}

}  // namespace

Clip Clip::midi(std::string name, std::vector<Note> notes, double start, double length) {
  Clip c = fresh(std::move(name), ClipKind::midi, start, length);
  c.notes = std::move(notes);
  return c;
}

Clip Clip::audio(std::string name, std::string asset, double start, double length) {
  Clip c = fresh(std::move(name), ClipKind::audio, start, length);
  c.asset = std::move(asset);
  return c;
}

}  // namespace model
