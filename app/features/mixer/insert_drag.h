#pragma once
// An insert (device) being dragged between channels, in the mixer or the track headers.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/model/plugin.h"
#include "panels/geometry.h"

namespace app::mixer {

struct InsertDrag {
  std::string source;  // strip id: a track id or "master"
  model::Plugin device;
  std::size_t index = 0;  // in the source chain
  bool active = false;    // the pointer went more than 5 pt from the press
  panels::Vec2 press;
  // The last frame that drew the drag. A drag its panel did not draw in the frame before (the
  // mixer folded or another tab shown mid-drag) ended unseen: it is dropped, never landed
  // where the pointer happens to be when the panel comes back.
  int frame = 0;
};

// False, and the drag to be dropped, when the frame before did not draw it; else marks this
// frame as drawing it.
inline bool drag_still_seen(InsertDrag& drag, int frame) {
  if (drag.frame + 1 < frame) return false;
  drag.frame = frame;
  return true;
}

// A place a dragged insert can land: the slot `index` of the strip `strip`.
struct InsertTarget {
  std::string strip;
  std::size_t index = 0;
  panels::Rect rect;
};

// A whole strip or header a dragged insert can land on (at the end of its chain).
struct StripArea {
  std::string strip;
  panels::Rect rect;
};

// The copied insert (Copy Insert), kept until the next copy or the application's end.
struct InsertClipboard {
  std::string target;       // the channel it was copied from: a track id or "master"
  std::string plugin;       // the device's id there
  std::string name;         // the device's name when copied
  std::string target_name;  // "Master", the track's name, or empty when it was not found
};

}  // namespace app::mixer
