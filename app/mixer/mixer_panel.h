#pragma once
// The mixer: one channel strip per track in a row that scrolls sideways, the master pinned at
// the right with the click strip beside it, and the rail of view toggles. Draws from the newest
// snapshot; every change is a command. Main thread, once per frame, in the lower panel.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/mixer/insert_drag.h"
#include "app/mixer/mix_layout.h"
#include "app/views/view.h"

namespace model {
struct Track;
}
namespace app::views {
struct ViewIo;
}
namespace app::inspector {
struct InspectorState;
}

namespace app::mixer {

struct MixerState {
  // Where MIDI learn keeps the control it waits for; the host sets it before drawing (none: the
  // strips' controls are not learnable).
  inspector::InspectorState* learn = nullptr;
  // The strip toggles (saved per project).
  bool mix_narrow = false;
  bool mix_inserts = true;
  bool mix_sends = true;
  bool mix_io = true;
  std::optional<double> mix_lufs;
  double mix_lufs_time = -1;
  bool was_playing = false;
  std::map<std::string, float> peak_hold;    // strip id → highest level since play (dBFS)
  std::map<std::string, double> clip_marks;  // strip id → frame time it clipped
  std::vector<InsertTarget> insert_drop_targets;
  std::vector<StripArea> strip_drop_areas;
  std::optional<InsertDrag> insert_drag;
  std::uint64_t send_gesture = 0;         // of the send level being dragged
  std::optional<InsertClip> insert_clip;  // the copied insert
};

MixerState& state(app::App& app);

// Draws the mixer into `area`; `state` is the mixer's own record.
void mixer_panel(const views::ViewIo& io, MixerState& state, const views::Area& area);

// One strip into `rect`: a track's, or the master's when `track` is null.
void channel_strip(const views::ViewIo& io, MixerState& state, panels::Rect rect, const model::Track* track,
                   const MixLayout& layout);

}  // namespace app::mixer
