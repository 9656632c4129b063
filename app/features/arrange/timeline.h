#pragma once
// The arrangement's coordinate system: the time axis (seconds ↔ x in points) and the vertical
// row layout (track index → y). Built once per frame by the panel and handed to every part
// that draws on the timeline, so drawing and pointer mapping use the same values.

#include <cstddef>
#include <vector>

#include "panels/geometry.h"

namespace model {
struct Project;
}

namespace app::arrange {

// Seconds → x and back over the lanes rectangle.
struct TimeView {
  panels::Rect lanes;     // the clip lanes in window points
  double view_start = 0;  // seconds at lanes.left
  double zoom = 58;       // points per second
  float x(double t) const { return lanes.left + static_cast<float>((t - view_start) * zoom); }
  double t(float x) const { return view_start + static_cast<double>(x - lanes.left) / zoom; }
};

// The row tops of the tracks (one per track plus one after the last), relative to the first
// row, with the lanes top and the vertical scroll.
struct RowLayout {
  std::vector<float> top;
  float lanes_top = 0;
  float vscroll = 0;
  float track_height = 68;
  // Screen y of row i; an index past the last entry gives the last entry.
  float y(std::size_t i) const {
    if (top.empty()) return lanes_top - vscroll;
    return lanes_top + top[i < top.size() ? i : top.size() - 1] - vscroll;
  }
  std::size_t tracks() const { return top.empty() ? 0 : top.size() - 1; }
  // The track row containing y ([top, top + h)), or none (returns tracks()).
  std::size_t row_at(float y) const;
};

// The mappings handed to the take lanes, automation lanes and hit tests.
struct time_to_x {
  float left;
  double scroll;
  double pps;
  float operator()(double t) const { return left + static_cast<float>((t - scroll) * pps); }
};
struct x_to_time {
  float left;
  double scroll;
  double pps;
  double operator()(float x) const { return scroll + static_cast<double>(x - left) / pps; }
};
struct row_y {
  const std::vector<float>* offsets;
  float top;
  float vscroll;
  float operator()(std::size_t i) const {
    const std::size_t n = offsets->size();
    return top + (*offsets)[i < n ? i : n - 1] - vscroll;
  }
};

// Height of one shown automation lane under its track.
inline constexpr float k_lane_height = 60;

// Row tops for a project: i × track height plus 60 pt for every automation lane shown on the
// tracks above, plus the take lanes' offsets (entry i: their height above track i) when given.
RowLayout row_layout(const model::Project& project, float track_height, float lanes_top, float vscroll,
                     const std::vector<float>* take_offsets = nullptr);

// The end of the song: the largest clip start + length (0 without clips).
double song_end(const model::Project& project);

// Limits of the arrangement's view.
inline constexpr double k_min_zoom = 3;
inline constexpr double k_max_zoom = 4000;

}  // namespace app::arrange
