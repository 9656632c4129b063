#pragma once
// The words the Chop's choice parameters take ("lowpass", "1/16t", "oneshot" ...), as the
// command layer reads parameter values given as text. Pure functions; any thread.

#include <optional>
#include <string_view>

#include "engine/util/result.h"

namespace dsp {
struct ParamSpec;
}

namespace dsp::chop {

// The value a text stands for in one of the rows keymap, filter, play, stutter and
// wobble_rate (trimmed, lower-cased, "-", " " and "_" dropped; aliases first); none for
// another name or an unknown text.
std::optional<double> enum_value(std::string_view name, std::string_view text);

// enum_value as the text reader of those rows.
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

}  // namespace dsp::chop
