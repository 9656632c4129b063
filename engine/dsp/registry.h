#pragma once
// The one place that knows the built-in devices by their type names: what each is, its
// parameter table, how to make its processor, and how parameter edits are merged.
// Static data and pure functions: any thread may call them; create allocates (not on the
// audio thread).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/dsp/param_spec.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp {

class Processor;

struct BuiltinInfo {
  std::string_view name;         // the type name stored in a device record
  std::string_view display;      // given to a new device record as its name
  std::string_view description;  // for people and the assistant
  std::span<const ParamSpec> params;
  bool instrument = false;  // false for audio effects and the MIDI effect
};

// Every entry, in table order.
std::span<const BuiltinInfo> builtins() noexcept;

// The entry of a type name (compared byte for byte; the former name "derazir" in any letter
// case finds "videz"), or null. Allocates nothing.
const BuiltinInfo* builtin_info(std::string_view type) noexcept;

// Whether automation may move row `row` of a device of this type. False for the rows a device
// takes only by building its set-up anew, which allocates and so cannot happen on the audio
// thread (Current's key, scale and voicing rows, up to its base note). Allocates nothing.
bool automatable(const BuiltinInfo& info, std::size_t row) noexcept;

// A new device of that type in its initial state, or null for a name it does not know and
// for a type whose device is not part of this build. The caller then runs prepare,
// set_state and set_params.
std::unique_ptr<Processor> create(std::string_view type);

// Merges `edits` into `params` in name order: each value is limited to its row's range and
// snapped where the device has fixed steps. Fails on an unknown type or parameter; the edits
// before a failing name stay merged, so callers that must not keep half an edit pass a copy.
util::Status merge_params(std::string_view type, ParamMap& params, const ParamMap& edits);

// Rewrites the parameters of a device stored in an older layout into today's: an equaliser's
// fixed cut and shelf keys become bands, a reverb from before the algorithms gains the keys
// that keep it playing classic. Other maps stay as they are. For the readers of stored
// projects; any thread but the audio thread.
void upgrade_stored_params(std::string_view type, ParamMap& params);

// The defaults of the type's table; empty for "tide" (its values live in its patch) and for
// a name without an entry.
ParamMap default_params(std::string_view type);

// Every row's default under its name.
ParamMap spec_defaults(std::span<const ParamSpec> rows);

}  // namespace dsp
