#pragma once
// How the Tide panel names what a person sees: modulation sources (labels, tab labels, groups
// and kind colours) and parameters (group and name labels, the display name). Every Tide view
// uses these so one thing reads the same everywhere. Pure functions over the engine's
// parameter table; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panels/theme.h"

namespace app::inspector::tide {

using ::panels::theme::Color;

inline constexpr std::size_t k_source_count = 23;

// The colour of a source's kind: envelopes, LFOs, macros, everything else.
Color source_colour(std::size_t source) noexcept;
bool source_is_lfo(std::size_t source) noexcept;
// LFOs, key tracking, pitch bend and random swing both ways (the modulation range of a knob
// counts these).
bool source_is_bipolar(std::size_t source) noexcept;
// Whether a source's live value is drawn from the middle: the bipolar sources and the chaos
// wander, which moves between -1 and 1 as well.
bool source_value_bipolar(std::size_t source) noexcept;
// The key a command names a source by ("env1", "lfo2"); index above 22 gives "note_slide".
std::string_view source_key(std::size_t source) noexcept;

namespace modview {

// "Amp Env", "LFO 2", "Mod Wheel" …
std::string source_label(std::size_t source);
// "AMP ENV", "TOUCH", "WHEEL" …
std::string source_tab_label(std::size_t source);

struct SourceGroup {
  std::string_view caption;
  std::vector<std::uint8_t> sources;
};
// ENVELOPES, LFOS, MACROS, PLAYING, always in this order.
std::span<const SourceGroup> source_groups();

}  // namespace modview

namespace names {

// The readable tail of a parameter name: unit suffixes dropped, a few words spelt out,
// underscores as spaces, the first letter upper case.
std::string humanize(std::string_view tail);
// (group label, name label) of a table row; a row past the table throws std::out_of_range.
std::pair<std::string, std::string> param_labels(std::size_t row);
// "Osc 1 · Wavetable position".
std::string param_display_name(std::size_t row);

// The display name of rack unit `unit` ("Distortion", "Tape Stop"); "Effect" past the list.
std::string_view unit_name(std::size_t unit) noexcept;
// The unit's one-line description for hover texts; empty past the list.
std::string_view unit_description(std::size_t unit) noexcept;

// A macro knob's short caption: the first eight characters of its label in capitals, or
// "M1" … "M4" (`index` 0 … 3) when the label is empty.
std::string macro_caption(std::string_view label, std::size_t index);

}  // namespace names
}  // namespace app::inspector::tide
