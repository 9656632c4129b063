#pragma once
// The one place that knows the built-in devices by their type names: what each is, its
// parameter table, how to make its processor, and how parameter edits are merged.
// Static data and pure functions: any thread may call them; create allocates (not on the
// audio thread).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/param_spec.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp {

class Processor;

// What the layers that treat devices alike need to know of a kind of device, as flags of its
// entry (`BuiltinInfo::traits`).
enum Trait : unsigned {
  k_keyed = 1u << 0,           // takes a sidechain key (fx_sidechain)
  k_reduces_gain = 1u << 1,    // reads the gain it takes off on its own meter (analyze's inserts)
  k_dynamics = 1u << 2,        // its sound depends on the level it is fed (stems warn of a bus with one)
  k_follows_key = 1u << 3,     // takes the project's key while it plays
  k_master_limiter = 1u << 4,  // the limiter a master chain ends with: mastering takes its settings
  k_offered = 1u << 5,         // named among the built-in types when a device name is unknown
  k_drum_kit = 1u << 6,        // a drum instrument: patterns and grooves go to it as drum parts
  k_pads = 1u << 7,            // plays a different sound on each key, so its clips' notes are hits
  k_bands = 1u << 8,           // described by its globals, the bands that are on and the first free one
  k_counted = 1u << 9,         // counted under its own name among the instruments a session adds (usage)
  k_vocal_tune = 1u << 10,     // counted as a Vocal Tune added, by whichever command adds it (usage)
};

struct BuiltinInfo {
  std::string_view name;         // the type name stored in a device record
  std::string_view display;      // given to a new device record as its name
  std::string_view description;  // for people and the assistant
  std::span<const ParamSpec> params;
  bool instrument = false;  // false for audio effects and the MIDI effect
  // A new device of this type (given the entry's name, so one creator serves a family), or
  // null for a type that is described but not part of this build.
  std::unique_ptr<Processor> (*make)(std::string_view type) = nullptr;
  unsigned traits = 0;  // `Trait` flags
  // The place among the effect types `fx_add` describes (ascending; 0: not described there)
  // and the short note that follows the type name there (empty: none).
  int listed = 0;
  std::string_view gloss;
  // How many rows of its table the list of built-in types gives (0: every row).
  std::size_t listed_rows = 0;
  // The rows its description lists, as JSON text, where the table alone would not say which
  // are in use (`all`: every row); null: the table's rows.
  std::string (*params_view)(const ParamMap& params, bool all) = nullptr;
  // Whether its settings make it follow its track's MIDI notes as its pitch or key target;
  // null: never.
  bool (*steered)(const ParamMap& params) = nullptr;
  // The row that sets how far an MPE note's bend reaches, in semitones; empty: none.
  std::string_view bend_row{};
  // Why a player with `state` makes no sound (it has nothing loaded), or empty when it has
  // something to play; null: it always has.
  std::string_view (*nothing_loaded)(const std::optional<std::string>& state) = nullptr;
  // The asset a device with `state` plays beside the song for A/B (a captured rig's target
  // section), or none; null: it plays none.
  std::optional<std::string> (*ab_asset)(const std::optional<std::string>& state) = nullptr;
  // The rows automation offers, in the order it lists them, where its settings decide which
  // (`all`: every row it could use); null: every row `automatable` allows.
  std::vector<std::size_t> (*automation_rows)(const ParamMap& params, bool all) = nullptr;
  // Its parameters in one sentence where a list of every row would be too long (an error's
  // list of the valid names); empty: the names of its rows.
  std::string_view rows_sentence{};
  // A parameter's text (fx_set's words) read by its own rows: the number, an error that ends
  // the reading, or none; null: the families' words.
  std::optional<util::Result<double>> (*read_text)(std::string_view name, std::string_view text) = nullptr;
  // The command that puts a sample on one of its pads, where a sound given to its track goes;
  // empty: none.
  std::string_view sample_command{};

  bool has(Trait trait) const noexcept { return (traits & trait) != 0; }
  bool keyed() const noexcept { return has(k_keyed); }
  bool reduces_gain() const noexcept { return has(k_reduces_gain); }
  bool dynamics() const noexcept { return has(k_dynamics); }
  bool follows_key() const noexcept { return has(k_follows_key); }
  bool master_limiter() const noexcept { return has(k_master_limiter); }
  bool offered() const noexcept { return has(k_offered); }
};

// Whether `type` names a built-in whose entry has `trait` (false for an unknown type).
bool builtin_has(std::string_view type, Trait trait) noexcept;

// The type names of the entries with `trait`, in table order, joined by ", ".
std::string builtin_names(Trait trait);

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

// The state text a new device of the type starts with: Current's default set-up, the first
// installed instrument for Vero (none when none is installed) and Breaker's starting kit; none
// for every other type.
std::optional<std::string> default_state(std::string_view type);

// Every row's default under its name.
ParamMap spec_defaults(std::span<const ParamSpec> rows);

}  // namespace dsp
