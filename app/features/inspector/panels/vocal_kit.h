#pragma once
// The pieces the vocal device panels share: the layout of a scope, a value column and a knob
// section; the scope's header with a title that shortens and a legend; and the large knob of
// a value column. Main thread, inside a frame.

#include <span>
#include <string>
#include <string_view>

#include "app/features/inspector/panels/param_widgets.h"

namespace app::inspector::panels {

struct ScopeLayout {
  Rect scope, column, knobs;
  float knob_size = 30, hero_size = 46;
  bool wide = false;
};
// Divides `r` and paints the column's and the knob section's frames; the scope is left to
// its panel. The column is `column_width` wide (0.72 of it in the narrow layout).
ScopeLayout scope_layout(Rect r, float column_width);

struct LegendEntry2 {
  const char* text;
  Color colour;
};
// The header line of a scope: the long title, else the short one, else none as room allows,
// and the legend from the right while it leaves the title 60 points.
void scope_header(Rect scope, std::string_view long_title, std::string_view short_title,
                  std::span<const LegendEntry2> legend);

// The large knob's drag law: the round knob's over 260 points per range (1200 with Shift).
DragMapping vocal_knob_mapping(const dsp::ParamSpec& row);

// The large knob of a value column in `r` (label, value text, knob below); its bottom edge.
// Without a table row only the label and the value text show.
float hero_knob(const PanelCtx& ctx, Rect r, std::string_view key, float size, std::string_view label,
                Color colour, const Formatter& format);

// A knob that steps through `steps` (note lengths in beats) for the parameter `key`, centred at
// (cx, cy): its label and the step as a note length below it.
void step_knob(const PanelCtx& ctx, std::string_view key, std::string_view label, float cx, float cy,
               float size, std::span<const double> steps, Color colour);

}  // namespace app::inspector::panels
