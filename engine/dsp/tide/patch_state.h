#pragma once
// The Tide device state, kept as compact JSON in the device record beside the parameter
// map: the preset the patch was last loaded from and the three user wavetable slots
// ({"preset":"Big Saw","user":[null,{...},null]}). Pure; any thread but the audio thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tide/user_tables.h"

namespace dsp::tide::patch {

inline constexpr std::size_t kUserSlots = 3;

struct State {
  std::optional<std::string> preset;
  std::vector<std::optional<recipes::UserTable>> user;

  // Absent or unreadable text gives the default state; either key may be missing and
  // unknown keys are ignored. A slot that is neither null nor a table fails the whole text.
  static State parse(std::optional<std::string_view> text);
  // None when the state holds nothing (no preset and no table in any slot).
  std::optional<std::string> encode() const;
  // Pads or cuts the slot list to exactly three slots.
  void three_slots();
};

// Exactly three slots of the state text (empty ones for absent or unreadable text).
std::array<std::optional<recipes::UserTable>, kUserSlots> user_tables(std::optional<std::string_view> text);

}  // namespace dsp::tide::patch
