#pragma once
// The clip gestures of the lanes as pure steps: the hit test, snapping, the cut point, the
// preview a drag shapes each frame and the commands its drop sends. The lanes (clip_lanes.h)
// feed them the pointer; nothing here touches the toolkit.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/timeline.h"

namespace model {
struct Project;
}

namespace app::arrange {

struct ClipHit {
  model::Clip clip;
  std::size_t row = 0;
  ClipZone zone = ClipZone::body;
};

// What the hit test and the drag read of the lanes.
struct LaneContext {
  const model::Project* project = nullptr;
  TimeView view;
  RowLayout rows;
  float h = 68;  // track height
};

// The clip under (x, y): the first row containing y decides; its clips are tried last to first.
std::optional<ClipHit> clip_at(const LaneContext& lanes, panels::Vec2 p);

// How gesture times snap: `snap` on and not bypassed snaps to the grid step at t, else t is
// only kept at or above 0 (NaN gives 0).
struct SnapRule {
  bool snap = true;
  tempo_ui::Grid grid;
  double zoom = 58;
};
double snap_clip_time(const SnapRule& rule, const model::Project& project, bool bypass, double t);
// Whether a cut at t (snapped) is allowed, at least max(2 pt, 1 ms) inside the clip; the cut time.
std::pair<bool, double> split_point(const SnapRule& rule, const model::Project& project, bool bypass,
                                    double start, double length, double t);

// The gesture's state after the pointer moved to (x, y) with Option `alt`.
void drag_update(ClipDrag& drag, const LaneContext& lanes, const SnapRule& rule, panels::Vec2 p, bool alt);

struct Command {
  std::string name;
  nlohmann::json args;
};
// The commands a drop sends, in order (none when nothing changed). `others` are the other
// selected clips (selection order, without the dragged one); `frame_ms` names a multi-clip move.
std::vector<Command> drop_commands(const ClipDrag& drag, const model::Project& project,
                                   const std::vector<std::string>& others, bool alt, std::uint64_t frame_ms);

// A time as sent by the timeline: rounded to 5 decimals, a non-finite number as null.
nlohmann::json time_arg(double seconds);

}  // namespace app::arrange
