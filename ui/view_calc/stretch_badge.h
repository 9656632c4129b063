#pragma once
// The badge at the right end of an audio clip that plays time-stretched or pitch-shifted
// audio: its text ("×1.25  +2 st  warp  follow"), its size and its geometry. User-interface
// thread, every frame.

#include <optional>
#include <string>

#include "engine/model/clip.h"
#include "ui/view_calc/shapes.h"

namespace app::arrange {

// The badge text of a clip, or none when the clip does not play its stretched rendering or
// nothing about it differs from the source.
std::optional<std::string> stretch_badge_text(const model::Clip& clip);

struct StretchBadge {
  float taken = 0;              // width the caller keeps clear at the clip's right end; 0: no badge
  ::app::views::Rect box;       // corner radius 2, black at alpha 165
  ::app::views::Line arrow[5];  // shaft and four barbs, #e3a545, 1 point
  ::app::views::Label text;     // monospace 8.5 points, white at alpha 225
};

StretchBadge stretch_badge(const ::app::views::Rect& clip_rect, const model::Clip& clip);

}  // namespace app::arrange
