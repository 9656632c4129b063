#pragma once
// The drawing pieces the dynamics panels share: the dB grid, level and gain-reduction traces
// read from a device's metering tap, the legend and the gain-reduction badge. They only paint
// (main thread); the pure parts are separate so they can be checked without a toolkit.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

namespace dsp::tap {
class FxTap;
}

namespace app::inspector::panels {

using ::panels::Rect;
using ::panels::theme::Color;

// One level-history picture: the newest `count` values of a tap's rings between two levels.
struct TracePlot {
  const dsp::tap::FxTap* tap = nullptr;
  Rect rect;
  std::size_t count = 240;
  float floor_db = -60;
  float top_db = 6;
};

// A grid line: its value (dB) and its y.
struct GridLine {
  float db = 0;
  float y = 0;
};
// The lines of a dB grid: every multiple of `step` from the highest not above `top` down to
// the last above `floor`, each more than 6 points inside the rectangle's top and bottom, at the
// whole-number height AddLine takes for a line on one pixel row.
std::vector<GridLine> db_grid_lines(Rect r, float floor_db, float top_db, float step);
void paint_db_grid(Rect r, float floor_db, float top_db, float step);

// Level trace of ring `ring` (linear amplitudes drawn in dB), with an optional fill below.
void paint_level_trace(const TracePlot& plot, std::size_t ring, Color color, float fill_alpha,
                       float line_alpha);
// Gain reduction (dB, positive) hanging from the top.
void paint_gr_trace(const TracePlot& plot, std::size_t ring, Color color);
// The largest of the newest four values of a ring; 0 when all are below 0 or there are none.
double trace_peak(const TracePlot& plot, std::size_t ring);

// A legend entry: caption and colour.
struct LegendEntry {
  const char* text;
  Color color;
};
// The legend strip along the top of a graph: entries from the right, then the title (or the
// short title) when it fits.
void paint_legend(Rect r, const char* title, const char* short_title, std::span<const LegendEntry> entries);

// The gain-reduction badge's value text: "-<v>" with one decimal, "0.0" below 0.05.
std::string gr_badge_text(float reduction);
// A narrow vertical gain-reduction meter: caption, bar against `range` dB and the value.
void paint_gr_badge(Rect r, float reduction, float range);

// A graph area split into two meter columns and the middle between them (8 points of gap).
struct MeterColumns {
  Rect left, middle, right;
  float meter_size = 0;
};
MeterColumns split_meter_area(Rect graph, bool wide);
// The readout text of a reduction: "-<v> dB" with one decimal from 0.05 dB, else "0.0 dB".
std::string reduction_text(float reduction);
// The gain-reduction readout at the top of a meter area; the part of `r` below it.
Rect paint_level_meter(Rect r, const char* caption, bool active, const char* note, Color note_color,
                       float reduction, float range);
// The level history of a dynamics device in `r` (input, output and gain reduction, the key
// when asked and present) from `floor_db` to +6 dB, with its legend.
void dynamics_meters(Rect r, const dsp::tap::FxTap* tap, bool show_key, float floor_db);

// A round handle on a picture: a dark disc with a ring, white and larger when active.
void paint_handle(Color color, bool active, ::panels::Vec2 centre);

}  // namespace app::inspector::panels
