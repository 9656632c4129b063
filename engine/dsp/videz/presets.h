#pragma once
// Videz's 138 factory presets: the preset text that is part of the program, its parser, the
// lookup by a typed name and the category table. The list is parsed once on first use (a
// one-time guard) and then shared read-only by every thread.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::videz::presets {

struct Preset {
  std::vector<std::string> tags;
  std::string name;
  std::string category;
  std::string about;
  ParamMap params;  // all 195 rows
};

inline constexpr std::array<std::string_view, 11> CATEGORIES = {
    "bass", "lead", "brass", "keys", "pad", "sequence", "arp", "sync", "fx", "perc", "modern"};

// "bass, lead, …, modern".
std::string category_list();
// The one-line description of a category, or "" for another text (compared exactly).
std::string_view category_about(std::string_view category);

// The embedded preset text.
std::string_view factory_text();
util::Result<std::vector<Preset>> parse_text(std::string_view text);
const std::vector<Preset>& all();
// A preset by a typed name: exact (normalised), else the one containing match, else close
// names in the error.
util::Result<const Preset*> find(std::string_view name);

}  // namespace dsp::videz::presets
