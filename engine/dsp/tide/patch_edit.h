#pragma once
// Programming a Tide patch: a JSON program (a factory preset or category, the init patch,
// parameter edits, modulation rows, the effect order) applied to a parameter map, the
// choice of a factory preset, and user wavetables made from a generator or harmonic lists.
// Works on a map the caller owns; an error leaves the edits made so far (the command layer
// drops its working copy). Command thread, never the audio thread.

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/user_tables.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::tide::patch {

// The 23 factory preset categories in the order messages list them.
inline constexpr std::array<std::string_view, 23> CATEGORIES = {
    "bass",  "lead",    "supersaw", "pluck", "keys",  "pad",     "strings",  "brass",
    "bell",  "arp",     "fx",       "drums", "vocal", "texture", "huge",     "funk",
    "house", "electro", "dubstep",  "dnb",   "drone", "edm",     "synthwave"};
// "a, b, c": the 23 names joined for messages.
std::string category_list();

// "preset", "category", "init", "params", "mods_replace", "mods", "fx_order" in that order;
// the factory preset it loaded, if any.
util::Result<const presets::Preset*> apply(ParamMap& map, const nlohmann::json& program);
// The factory preset a program names (by name, by category, or a search inside a category).
util::Result<const presets::Preset*> pick_preset(const nlohmann::json& program);
void clear_slot(ParamMap& map, std::size_t slot);
void set_one(ParamMap& map, std::size_t row, double value);

// {"name", "frames", "generator" + "params" a..f | "partials"}: a user wavetable.
util::Result<recipes::UserTable> make_table(const nlohmann::json& request);

}  // namespace dsp::tide::patch
