/*
 * Collects files dropped on the window, holds them until the pointer's position is known, and
 * sends them on as takes or as an import. take_dropped_files runs per frame and keeps a waiting
 * drop in ArrangeState::dropped_files. drop_target then picks the goal without changing anything:
 * open take lanes are tried before track rows, and a pointer that is unknown or outside the lanes
 * leaves the default of no track at 0 s.
 */
#include "app/features/arrange/file_drop.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/takes/take_comp.h"
#include "app/features/views/view_io.h"
#include "app/kit/shell/shell.h"
#include "engine/model/project.h"

namespace app::arrange {
namespace {

// Height of a track's open take lanes: a 22-point head and 36 points per take of its largest
// unflattened take group.
float take_lanes_height(const model::Track& track) {
  std::size_t most = 0;
  for (const model::Clip& c : track.clips)
    if (c.takes && !c.takes->flat_at) most = std::max(most, c.takes->takes.size());
  // Groups of 2 and 3 takes give 22 + 36 * 3 = 130 points. 0 means that there is no lane to hit.
  return most == 0 ? 0.0f : 22.0f + 36.0f * static_cast<float>(most);
}

// The audio clip with an unflattened take group nearest to t: distance 0 inside, else the gap
// to its nearer edge; ties keep the earlier clip.
const model::Clip* nearest_take_clip(const model::Track& track, double t) {
  const model::Clip* best = nullptr;
  double best_d = std::numeric_limits<double>::infinity();
  for (const model::Clip& c : track.clips) {
    if (c.kind != model::ClipKind::audio || !c.takes || c.takes->flat_at) continue;
    // For a clip from 4 to 6 s, t = 3 gives 1, t = 5 gives 0 and t = 7.5 gives 1.5.
    const double d = t < c.start ? c.start - t : t > c.start + c.length ? t - (c.start + c.length) : 0.0;
    if (d < best_d) {
      best = &c;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

DropTarget drop_target(const model::Project& project, const TimeView& view, const RowLayout& rows,
                       const std::set<std::string>& takes_shown, const SnapRule& rule,
                       std::optional<panels::Vec2> pointer) {
  DropTarget out;
  if (!pointer) return out;
  const panels::Rect& lanes = view.lanes;
  const bool over_lanes = pointer->x >= lanes.left && pointer->x <= lanes.right && pointer->y >= lanes.top &&
                          pointer->y <= lanes.bottom;
  if (!over_lanes) return out;
  const double t = view.t(pointer->x);
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& track = project.tracks[i];
    if (!takes_shown.count(track.id)) continue;
    // The take lanes hang directly below the track's own row.
    const float top = rows.y(i) + rows.track_height, h = take_lanes_height(track);
    if (h <= 0 || pointer->y < top || pointer->y >= top + h) continue;
    // The lanes' height counts clips of every kind but only an audio clip can be chosen, so there
    // may be none; the drop then goes on to the row test.
    if (const model::Clip* c = nearest_take_clip(track, t)) {
      out.take_clip = c->id;
      return out;
    }
  }
  const std::size_t row = rows.row_at(pointer->y);
  // Below the last track the default target stands, so the import starts at 0 s and not at the
  // pointer's time.
  if (row >= project.tracks.size()) return out;
  const model::Track& track = project.tracks[row];
  // A row of another kind still sets the time, just not the track.
  if (track.kind == model::TrackKind::audio) out.track = track.id;
  out.time = rule.snap ? snap_clip_time(rule, project, false, t) : std::max(t, 0.0);
  return out;
}

void take_dropped_files(const views::ViewIo& io, ArrangeState& st, const TimeView& view,
                        const RowLayout& rows, const SnapRule& rule) {
  const double now = io.snap.frame_time;
  // A drop over a view that takes drops of its own (the drum pads) is that view's.
  if (ImGui::IsMousePosValid() &&
      shell::drops_shielded(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y, now))
    return;
  // Asked for only after the shield test, so that files meant for another view are not taken here.
  std::vector<std::string> fresh = shell::take_dropped_files();
  if (!fresh.empty()) {
    // A new drop replaces one that is still waiting.
    st.dropped_files = DroppedFiles{std::move(fresh), now};
    io.sink.request_repaint();
  }
  if (!st.dropped_files) return;
  std::optional<panels::Vec2> pointer;
  if (ImGui::IsMousePosValid()) pointer = panels::Vec2{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  // A drop at 10.0 s without a pointer is looked at again about every 0.1 s until 10.8 s, and then
  // goes to the default target.
  if (!pointer && now - st.dropped_files->time < k_drop_pointer_wait) {
    io.sink.request_repaint_after(0.1);
    return;
  }
  // The paths are moved out and the waiting drop is cleared before anything is sent, so the next
  // frame can't send it again.
  const std::vector<std::string> paths = std::move(st.dropped_files->paths);
  st.dropped_files.reset();
  const DropTarget to = drop_target(io.snap.project, view, rows, st.shared.take_lanes_shown, rule, pointer);
  if (to.take_clip) {
    for (const std::string& path : paths)
      io.sink.send_threaded("take_add", {{"target", *to.take_clip}, {"path", path}});
    return;
  }
  if (to.track)
    io.requests.import_files_to_track(paths, *to.track, to.time);
  else
    io.requests.import_files(paths, to.time);
}

}  // namespace app::arrange
