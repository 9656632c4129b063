#pragma once
// Display texts of Tide values: a value in its unit ("1.23 kHz", "1.5 s", "lp24", "on"), a
// modulation depth in the destination's unit ("+12 st", "+4.98 oct", "-35% of range"),
// the short label of a destination and the label of a macro knob. Pure; any thread but the
// audio thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/model/param_map.h"

namespace dsp::tide::patch {

// Rounded for display: 3 decimals below 1, 2 below 10, 1 below 100, whole from 100 up;
// halves away from zero.
double display_round(double x) noexcept;
// The shortest decimal that reads back as `x`, without exponent or trailing ".0" (-0 as "-0").
std::string number(double x);

std::string text(std::size_t row, double value);
std::string depth_text(std::size_t destination_row, double depth);
std::string dest_label(std::string_view destination_name);
// The destinations of macro m (0..3), at most two labels joined with " + "; "" when unused.
std::string macro_label(const ParamMap& map, std::size_t macro);

}  // namespace dsp::tide::patch

namespace dsp::tide {
// The display texts of LFO `lfo`'s (0..3) step values first..last-1.
std::string step_texts(const ParamMap& map, std::size_t lfo, std::size_t first, std::size_t last);
}  // namespace dsp::tide
