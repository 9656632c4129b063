#pragma once
// The mixer: one channel strip per track in a row that scrolls sideways, the master pinned at
// the right with the click strip beside it, and the rail of view toggles. Draws from the newest
// snapshot; every change is a command. Main thread, once per frame, in the lower panel.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/features/mixer/insert_drag.h"
#include "app/features/mixer/mix_layout.h"
#include "app/features/views/shared_views.h"
#include "app/kit/views/view.h"

namespace model {
struct Track;
}
namespace app::views {
struct ViewIo;
}

namespace app::mixer {

struct MixerState {
  explicit MixerState(views::MixerShared& shared) : shared(shared) {}

  // The strip toggles, the copied insert and the meters' holds (the application's record).
  views::MixerShared& shared;
  std::optional<double> mix_lufs;
  double mix_lufs_time = -1;
  bool mix_was_playing = false;
  std::vector<InsertTarget> insert_drop_targets;
  std::vector<StripArea> strip_drop_areas;
  std::optional<InsertDrag> insert_drag;
};

// Draws the mixer into `area`; `state` is the mixer's own record.
void mixer_panel(const views::ViewIo& io, MixerState& state, const views::Area& area);

// One strip into `rect`: a track's, or the master's when `track` is null.
void channel_strip(const views::ViewIo& io, MixerState& state, panels::Rect rect, const model::Track* track,
                   const MixLayout& layout);

}  // namespace app::mixer
