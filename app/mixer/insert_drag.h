#pragma once
// An insert (device) being dragged between channels, in the mixer or the track headers.

#include <cstddef>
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
};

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

}  // namespace app::mixer
