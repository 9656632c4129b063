#pragma once
// The state of a Chop device (also Salvage), kept as compact JSON text in its device record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::chop {

// One cut, played on its pad.
struct Slice {
  double s = 0.0;  // seconds
  double e = 0.0;
  std::optional<float> pitch{};  // MIDI note number
  float gain_db = 0.0f;
  float tune = 0.0f;
  bool rev = false;
  std::string name{};

  bool operator==(const Slice&) const = default;
};

struct State {
  std::optional<std::string> source;  // audio file path
  std::string from;                   // where the source came from
  std::string how;                    // "notes", "transients" or "grid"; not checked
  std::vector<Slice> slices;          // in pad order

  bool operator==(const State&) const = default;

  // No text or a text that does not read gives the empty state. Never fails.
  static State parse(const std::optional<std::string>& text);
  // The same text, or why it does not read.
  static util::Result<State> read(std::string_view text);
  static std::string encode(const State& state);
};

}  // namespace dsp::chop
