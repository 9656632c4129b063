#pragma once
// The kit view of a Breaker and the kit lookups around it. A Breaker value has three layers:
// the kit's own settings, the kit mix in use, the user's overrides in the state. `Base` holds
// the first two; the device and the commands lay the overrides over it. Also: finding a
// state's kit folder, the load spec, pad references ("snare", "Open Hat", 38), the state of a
// new device, and what to tell about a kit that is not there. Any thread except the audio thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/params.h"
#include "engine/dsp/breaker/state.h"
#include "engine/model/param_map.h"

namespace dsp::breaker {

struct Base {
  std::optional<std::string> mix_name;
  std::map<uint8_t, PadValues> pads;
  std::map<std::string, MicValues> mics;
  std::map<std::string, double> bus;
  bool raw = false;

  PadValues pad(uint8_t note) const;
  // Effective kit-level value of `row` over the device's parameter values.
  double param(const ParamMap& params, std::size_t row) const;
  // The device value that makes param() give `wanted`.
  double user_for(std::size_t row, double wanted) const;
};

Base base(const state::State& state, const kit::Manifest& manifest);
const kit::MixDef* selected_mix(const state::State& state, const kit::Manifest& manifest);
std::optional<std::filesystem::path> resolve_dir(const state::State& state);
std::optional<kit::LoadSpec> spec_for(const state::State& state, double sample_rate);
std::optional<uint8_t> pad_note(const kit::Manifest& manifest, std::string_view text);
// The kit a Breaker state plays, with the samples its user put on pads; none when the state
// names no kit that can be found and read.
std::optional<kit::Manifest> effective_kit(std::optional<std::string_view> state_text);
std::vector<std::pair<uint8_t, std::string>> pads_of(std::optional<std::string_view> state_text);
std::string default_state();
std::string state_for_kit(const std::string& id);
bool has_installed_kits();
// (name, value rounded to two decimals) of kit-level rows [from, to), in row order.
std::vector<std::pair<std::string, double>> kit_level_param(const Base& view, const ParamMap& params,
                                                            std::size_t from, std::size_t to);

struct MissingKit {
  std::string id;
  std::string name;
  std::string stage;
  uint64_t bytes = 0;
  uint64_t total = 0;
  std::optional<std::string> error;
  bool starter = false;
};
std::optional<MissingKit> missing_kit(const state::State& state);

// The id a state names without a folder: kit_id, else the last ordinary component of kit.
std::optional<std::string> kit_id_of(const state::State& state);

}  // namespace dsp::breaker
