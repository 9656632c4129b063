#pragma once
// The marker strip under the ruler: the project's markers as named, coloured sections that can
// be dragged, renamed in place, clicked to seek, and added with a double-click on empty space.
// Commands are queued during the frame and sent together at its end. Main thread.

#include <optional>
#include <string>

#include "app/features/arrange/timeline.h"
#include "panels/theme.h"

namespace app::views {
struct ViewIo;
}

namespace app::arrange {

struct ArrangeState;

struct MarkerDrag {
  std::string id;
  double grab = 0;  // seconds: press time minus the marker's time
  double time = 0;  // where it is dragged to
};
// A marker's or a track's name being edited in place.
struct MarkerRename {
  std::string id;
  std::string text;
  bool focus_given = false;
};
using RenameTrack = MarkerRename;

// The section kind of a marker's name (0 verse … 5 intro/outro): trimmed, its trailing digits
// dropped, trimmed again and lower-cased; and a marker's colour.
int section_kind(std::string_view name);
panels::theme::Color marker_colour(std::string_view name, std::string_view colour_text);

// The strip's header part (left … lanes left) and lanes part of the row `top` … `top + 18`.
void marker_strip(const views::ViewIo& io, ArrangeState& state, float left, float top, const TimeView& view);

}  // namespace app::arrange
