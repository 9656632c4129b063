#pragma once
// A Breaker's per-instance settings beside its parameters, as compact JSON in the device
// record's state: the kit it plays, the user's pad and mic overrides, samples put on pads,
// the chosen kit mix and the raw switch. Reading never fails (unreadable text is the empty
// state); an empty state writes nothing. Plain values, any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/params.h"

namespace dsp::breaker::state {

struct State {
  std::optional<std::string> kit;     // kit folder path
  std::optional<std::string> kit_id;  // installed or downloadable kit id
  std::map<uint8_t, std::map<std::string, double>> pads;
  std::map<std::string, std::map<std::string, double>> mics;
  std::vector<kit::Assign> samples;
  std::optional<std::string> mix;
  bool raw = false;
  bool operator==(const State&) const = default;

  static State parse(std::optional<std::string_view> text);
  std::optional<std::string> encode() const;

  PadValues pad_over(uint8_t note, PadValues values) const;
  MicValues mic_over(const std::string& mic, MicValues values) const;
  // Stores one override (clamped, whole numbers for bool/enum/group rows); a value within
  // 1e-9 of `base` removes the override instead.
  void set_pad_on(uint8_t note, std::size_t row, double value, double base);
  void set_mic_on(const std::string& mic, std::size_t row, double value, double base);
};

// The pad row a control name or alias stands for (trimmed, any case), or none.
std::optional<std::size_t> field(std::string_view name);

}  // namespace dsp::breaker::state
