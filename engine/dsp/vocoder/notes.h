#pragma once
// What Doder's carrier plays, apart from the signal: the words its enumerated parameters take,
// the chord stacked on a note from the key's own notes, and the scale note nearest a sung
// pitch. Pure; any thread, allocation-free except enum_value.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dsp/param_spec.h"

namespace dsp::vocoder {

// 1 where the pitch class (C = 0) is in the scale.
using ScaleMask = std::array<std::uint8_t, 12>;

struct Tones {
  std::array<int, 4> notes{};
  int count = 0;
};

// The number a word stands for as the value of a Doder parameter ("Side-Chain", "7th",
// "C3" for root), or none.
std::optional<double> enum_value(std::string_view name, std::string_view value);

// The notes of a chord kind (0 unison … 5 open) on `root`: from the scale's own notes when it
// holds 5 to 8 of them, else from fixed intervals.
Tones chord_tones(int root, unsigned kind, const ScaleMask& mask) noexcept;

// The scale note nearest `pitch` (a tie keeps the lower note); the rounded pitch when the
// mask is empty.
int nearest_in_scale(const ScaleMask& mask, float pitch) noexcept;

// enum_value as the text reader of the device's rows (ParamSpec::text); a word it does not
// know is no number.
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

}  // namespace dsp::vocoder
