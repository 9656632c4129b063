/*
 * Computes the row tops from the project's tracks and lanes, finds the row under a y position, and
 * measures where the last clip ends.
 */
#include "app/features/arrange/timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/model/project.h"
#include "ui/view_calc/header_layout.h"

namespace app::arrange {

// Lanes below a track belong to no row: with 68-point tracks and one 60-point lane under the
// first, y 100 returns n and the second row starts at 128.
std::size_t RowLayout::row_at(float py) const {
  const std::size_t n = tracks();
  for (std::size_t i = 0; i < n; ++i) {
    const float y0 = y(i);
    if (py >= y0 && py < y0 + track_height) return i;
  }
  return n;
}

RowLayout row_layout(const model::Project& project, float track_height, float lanes_top, float vscroll,
                     const std::vector<float>* take_offsets) {
  RowLayout rows;
  rows.lanes_top = lanes_top;
  rows.vscroll = vscroll;
  rows.track_height = track_height;
  rows.top.reserve(project.tracks.size() + 1);
  // A track's row holds the track itself, its take lanes, then its shown automation lanes of
  // 60 pt each.
  static const std::vector<float> k_no_takes;
  rows.top = row_offsets(0, project.tracks.size(), track_height, lane_height_offsets(project.tracks),
                         take_offsets ? *take_offsets : k_no_takes);
  return rows;
}

// Clips with a NaN or infinite end are skipped, so one can't spoil the maximum.
double song_end(const model::Project& project) {
  double end = 0;
  for (const model::Track& t : project.tracks)
    for (const model::Clip& c : t.clips)
      if (std::isfinite(c.start + c.length)) end = std::max(end, c.start + c.length);
  return end;
}

}  // namespace app::arrange
