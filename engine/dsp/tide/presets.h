#pragma once
// The Tide factory presets: a small line language (parsed once, on first use, into records
// kept for the life of the process), lookup by a name the user typed, and a ranked search.
// Any thread may call these; the list is read-only after the first parse.
//
// The language, one statement per line (trimmed; empty lines and "#" comments skipped):
//   = name | category | description | tag,tag,... | level_db      a new preset
//   @ base name                                                   start from an earlier preset
//   osc1: table=Saw pos=0.3 ...   sub: / noise: / filter1: / env2: a=0 d=300 / lfo1: ...
//   dist: / chorus: / ... / fxfilter: ...   rack units (switched on by the line)
//   set: full_name=value ...      mod: src>dst=amount[*via] ...    tables: key key

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::tide::presets {

struct Preset {
  std::string name;
  std::string category;
  std::string description;
  std::vector<std::string> tags;
  std::vector<std::string> tables;  // keys of baked wavetables, at most 3
  ParamMap params;                  // only values that differ from their defaults
};

// The 23 categories in the order the preset text introduces them.
std::span<const std::string_view> categories() noexcept;

const std::vector<Preset>& all();
util::Result<std::vector<Preset>> parse_src(std::string_view text);
util::Result<const Preset*> find(std::string_view name);
// `words` are match keys; best first, ties in list order.
std::vector<const Preset*> search(std::span<const std::string> words);
std::string line_error(std::size_t line_index, std::string_view message);

// The embedded factory text.
std::string_view factory_text() noexcept;

}  // namespace dsp::tide::presets

namespace dsp::tide::renamed {
// The current name of a preset whose name changed; any other name unchanged.
std::string preset_name(std::string_view name);
}  // namespace dsp::tide::renamed
