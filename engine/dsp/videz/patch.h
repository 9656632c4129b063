#pragma once
// Videz's device state text, the step-pattern language, and the edits of single parameter
// values and modulation rows that every patch edit and the factory preset text use. Pure
// functions over their arguments; command thread, never the audio thread.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/videz/seq.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::videz::patch {

// The device state: the factory or user preset the sound came from. Stored as
// {"preset":"Acid Wire"}; the parameters are never part of it.
struct State {
  std::optional<std::string> preset;

  // None for no text or an unreadable one.
  static std::optional<State> parse(std::optional<std::string_view> text);
  // None when there is no preset to name.
  std::optional<std::string> encode() const;
};

// "0 12 7! r 5/ 3~": 1 to 16 steps, or the error text.
util::Result<std::vector<seq::Step>> parse_pattern(std::string_view text);
// The first seq_length steps of the map (missing rows read as defaults).
std::vector<seq::Step> steps_of(const ParamMap& params);
std::vector<seq::Step> read_steps(const ParamMap& params, std::size_t count);
std::string pattern_text(const ParamMap& params);
// Writes all 16 steps (defaults past the list's end) and seq_length.
void set_pattern(ParamMap& params, const std::vector<seq::Step>& steps);

// One JSON patch value as a parameter number (footages, sub octaves and slopes by their
// displayed value; booleans; written names and numbers).
util::Result<double> json_value(std::string_view name, const nlohmann::json& value);

// The parameter name of field k (0 src, 1 dst, 2 amount, 3 wheel) of modulation row n (1..6).
std::string_view mod_param_name(std::size_t n, std::size_t k);
// The 0-based first row whose source, destination or amount is 0, or none.
std::optional<std::size_t> free_mod_slot(const ParamMap& params);
// {"from", "to", "amount", "wheel"?}: reuses the row of that route, else the first free one.
util::Status set_mod(ParamMap& params, const nlohmann::json& mod);

}  // namespace dsp::videz::patch
