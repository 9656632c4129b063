#pragma once
// A project's picture as the library lists it: one lane per track with its clips, each with
// level columns (audio) or notes (MIDI), read from the "thumbnail" object of a projects_list
// entry; and the rectangles that draw it into a box. Pure; main thread in practice.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::projects_ui {

struct ThumbnailNote {
  float start = 0;   // seconds from the clip's start
  float length = 0;  // seconds
  int pitch = 0;     // the pitch byte (MIDI note numbers are 0..127)
};
struct ThumbnailClip {
  float start = 0;  // seconds
  float length = 0;
  std::vector<std::uint8_t> peaks;  // 0..255 per column; may be empty
  std::vector<ThumbnailNote> notes;
};
struct ThumbnailLane {
  panels::theme::Color color;
  std::vector<ThumbnailClip> clips;
};
struct Thumbnail {
  std::vector<ThumbnailLane> lanes;  // top to bottom
  float length = 0;                  // seconds the picture spans
};

// The "thumbnail" object; none for anything else. Mistyped fields read as empty or 0; notes
// are [start, length, pitch] arrays or {"s", "l", "p"} objects. Shared read-only by every copy
// of its entry.
std::shared_ptr<const Thumbnail> read_thumbnail(const nlohmann::json& value);

// One filled rectangle of a picture.
struct ThumbnailMark {
  panels::Rect rect;
  panels::theme::Color color;
};
struct ThumbnailPicture {
  bool empty = true;  // no clip at all, or no length: the box reads "EMPTY"
  std::vector<ThumbnailMark> marks;
};
// The marks of `thumbnail` in `box` (6 points inside it), lanes at most 15 high and centred;
// `dimmed` moves the lane colours 60 % toward the button grey.
ThumbnailPicture thumbnail_picture(const Thumbnail& thumbnail, panels::Rect box, bool dimmed);

}  // namespace app::projects_ui
