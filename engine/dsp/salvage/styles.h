#pragma once
// The ways a Salvage record is cut, and Salvage's six sound styles as Chop parameter sets.
// Pure functions; any thread.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/model/param_map.h"

namespace dsp::salvage {

enum class Cut { Bars, Beats, Halves, Hits, Notes };

// "bars", "beats", "halves", "hits", "notes".
std::string_view cut_name(Cut cut) noexcept;
// Trimmed and lower-cased, then: bar(s); beat(s), quarters; half, halves, eighths,
// half-beats; hits, onsets, transient(s); note(s), sung. None for anything else.
std::optional<Cut> parse_cut(std::string_view text);

struct Style {
  std::string_view name;
  std::string_view about;
};
// raw, dusty, gate, melody, pad, stutter: in this order.
std::span<const Style> styles() noexcept;

// The values a style sets, in its own order; empty for a name that is not one of the styles
// (compared exactly).
using StyleValue = std::pair<std::string_view, double>;
std::span<const StyleValue> style_values(std::string_view name) noexcept;
// Every Chop parameter at its default with the style's values over them; none for a name
// that is not one of the styles (compared exactly).
std::optional<ParamMap> style_params(std::string_view name);

}  // namespace dsp::salvage
