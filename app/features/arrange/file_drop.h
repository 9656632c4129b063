#pragma once
// Files dropped onto the window, taken by the arrangement's lanes: onto a track's open take
// lanes they become takes of the nearest audio clip with a take group; over a track row they
// are imported at the pointer's time (onto the track when it is an audio track); elsewhere they
// are imported on new tracks at 0 s. Main thread, per frame.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/arrange/timeline.h"
#include "panels/geometry.h"

namespace app::views {
struct ViewIo;
}
namespace model {
struct Project;
}

namespace app::arrange {

struct SnapRule;

// Seconds a drop waits for the pointer's position when the platform has not told it yet.
inline constexpr double k_drop_pointer_wait = 0.8;

// Where a drop at the pointer goes.
struct DropTarget {
  std::optional<std::string> take_clip;  // `take_add` onto this clip, one per path
  std::optional<std::string> track;      // else the import's track, if any
  double time = 0;                       // the import's time (s)
};

// The target of a drop at `pointer` (none: no pointer known). `takes_shown` are the track ids
// whose take lanes are open.
DropTarget drop_target(const model::Project& project, const TimeView& view, const RowLayout& rows,
                       const std::set<std::string>& takes_shown, const SnapRule& rule,
                       std::optional<panels::Vec2> pointer);

// Gathers the window's dropped files and, once the pointer is known (or after the wait), sends
// them to their target.
struct ArrangeState;
void take_dropped_files(const views::ViewIo& io, ArrangeState& state, const TimeView& view,
                        const RowLayout& rows, const SnapRule& rule);

}  // namespace app::arrange
