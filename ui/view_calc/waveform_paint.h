#pragma once
// The waveform of an audio clip from its cached peaks (per-bin minimum and maximum of the
// whole file, file order): one column per whole point of the visible part, each reading
// every bin it covers, joined into one triangle mesh. User-interface thread, every frame.

#include <cstddef>
#include <span>
#include <vector>

#include "ui/view_calc/shapes.h"

namespace app::arrange {

struct WaveformView {
  ::app::views::Rect rect;     // the waveform's rectangle
  ::app::views::Rect visible;  // its left and right edges limit the columns built
  double duration = 0;         // seconds of the whole file
  double offset = 0;           // file time at rect.left, seconds
  double span = 0;             // file seconds across rect's width
  float gain = 1;              // linear
};

// Fills `out` with two vertices per column, (x, top) then (x, bottom); cleared first, left
// empty when nothing is drawn. Column i and i + 1 are joined by the triangles (2i, 2i+1,
// 2i+2) and (2i+1, 2i+3, 2i+2). Reuses `out`'s storage, so a caller that keeps it allocates
// nothing per frame.
void waveform_columns(const WaveformView& view, std::span<const float> mins, std::span<const float> maxs,
                      std::vector<::app::views::Point>& out);

// The triangle indices joining `columns` columns, as above.
void waveform_indices(std::size_t columns, std::vector<unsigned>& out);

}  // namespace app::arrange
