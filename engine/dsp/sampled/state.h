#pragma once
// Vero's device state: the instrument folder, the instrument's id (to find it again on
// another computer) and the chosen articulation, as compact JSON in the device record. Also
// the lookups around it: the folder a state names, the state of a new device, and the device
// parameters an instrument prefers. Pure or reading the disk on the calling thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/sampled/format.h"
#include "engine/model/param_map.h"

namespace dsp::sampled {

namespace state {

struct State {
  std::optional<std::string> instrument;
  std::optional<std::string> id;
  std::optional<std::string> articulation;

  // Never fails: anything unreadable is the empty state.
  static State parse(std::optional<std::string_view> text);
  // None when no field is present.
  std::optional<std::string> encode() const;
  bool operator==(const State&) const = default;
};

}  // namespace state

// The instrument folder a state names: its path when it holds an instrument.json, else the
// instrument found by id (or the old folder's name) under the instruments root.
std::optional<std::filesystem::path> resolve_dir(const state::State& state);

// The state of a new Vero: the first installed instrument, or none.
std::optional<std::string> default_state();

// The device's parameter defaults with the instrument's preferred values (clamped) applied.
ParamMap params_for(const format::Manifest& manifest);

}  // namespace dsp::sampled
