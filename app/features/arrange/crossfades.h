#pragma once
// Crossfades between neighbouring audio clips in the lanes: their handles (sensed before the
// lanes' own area so they take the pointer first), the drag that changes a crossfade's length
// about its centre, the double-click that removes it, and their drawing over the clips.

#include <string>
#include <vector>

#include "app/features/arrange/timeline.h"

struct ImDrawList;

namespace model {
struct Project;
}
namespace app::views {
class CommandSink;
}

namespace app::arrange {

struct CrossfadeDrag {
  std::string first, second;
  double centre = 0, length = 0;
};

// One crossfade of this frame, as sensed.
struct ShownCrossfade {
  std::string first, second;
  std::size_t row = 0;
  double centre = 0, length = 0;
  bool equal_power = false;
  bool hovered = false, dragged = false;
};

struct ArrangeState;

// Senses every visible crossfade's handle and runs its gestures (the drag kept in the
// arrangement's state; skipping those touching `gesture_clip`); sends `clip_crossfade` on
// release or double-click.
std::vector<ShownCrossfade> crossfade_handles(ArrangeState& state, views::CommandSink& sink,
                                              const model::Project& project, const TimeView& view,
                                              const RowLayout& rows, const std::string& gesture_clip);
// Draws them over the clips.
void paint_crossfades(ImDrawList* painter, const std::vector<ShownCrossfade>& shown, const TimeView& view,
                      const RowLayout& rows);

}  // namespace app::arrange
