/*
 * Assembles JSON catalogues of presets and wavetables. presets_json and tables_json both walk a
 * fixed list of groups, keep the matching entries, drop groups left empty and total the rest.
 * all_presets_json starts from the unfiltered presets_json and adds the user's presets as one more
 * group, "user", beside the factory categories.
 */
#include "engine/dsp/tide/catalogues.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/recipes.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/dsp/words.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::tide::patch {

namespace {

using Json = nlohmann::json;

}  // namespace

// Fails only for an unknown category, compared in ASCII lower case. A query that matches nothing
// succeeds with a count of 0 and an empty object.
util::Result<Json> presets_json(const std::optional<std::string>& category,
                                const std::optional<std::string>& query) {
  std::optional<std::string> cat;
  if (category) {
    cat = util::ascii_lower(*category);
    if (std::find(CATEGORIES.begin(), CATEGORIES.end(), *cat) == CATEGORIES.end())
      return util::fail("unknown category '" + *category + "'. Categories: " + category_list());
  }
  std::vector<const presets::Preset*> candidates;
  // A blank query counts as no query and lists every preset. Words whose match key comes out empty
  // are dropped before the search.
  if (query && !util::unicode_trim(*query).empty()) {
    std::vector<std::string> words;
    for (const std::string_view w : white_split(*query))
      if (std::string k = match_key(w); !k.empty()) words.push_back(std::move(k));
    candidates = presets::search(words);
  } else {
    for (const auto& p : presets::all()) candidates.push_back(&p);
  }
  Json by_category = Json::object();
  std::size_t count = 0;
  for (std::string_view c : CATEGORIES) {
    if (cat && *cat != c) continue;
    Json list = Json::array();
    // Candidates keep their order inside a category, so the order that search returns survives
    // within each group but not across groups.
    for (const auto* p : candidates)
      if (p->category == c)
        list.push_back({{"name", p->name},
                        {"about", p->description},
                        {"tags", fmt::format("{}", fmt::join(p->tags, " "))}});
    if (list.empty()) continue;
    count += list.size();
    by_category[std::string(c)] = std::move(list);
  }
  return Json{{"count", std::uint64_t(count)}, {"presets", std::move(by_category)}};
}

// The query is one substring, neither trimmed nor split into words. A table stays if its name,
// group or description contains it, so "vocal" keeps the whole vocal group; an empty query is
// found in every name and keeps all tables.
Json tables_json(const std::optional<std::string>& query) {
  const std::optional<std::string> q =
      query ? std::optional<std::string>(util::unicode_lower(*query)) : std::nullopt;
  Json groups = Json::object();
  std::size_t count = 0;
  for (std::string_view g : TABLE_GROUPS) {
    Json list = Json::array();
    for (std::size_t i = 0; i < tables::kBuiltins; ++i) {
      if (tables::table_category(i) != g) continue;
      const std::string name(tables::table_name(i));
      const std::string about(tables::table_description(i));
      if (q && util::unicode_lower(name).find(*q) == std::string::npos &&
          std::string(g).find(*q) == std::string::npos &&
          util::unicode_lower(about).find(*q) == std::string::npos)
        continue;
      list.push_back({{"name", name}, {"about", about}});
    }
    if (list.empty()) continue;
    count += list.size();
    groups[std::string(g)] = std::move(list);
  }
  Json generators = Json::array();
  for (const auto& gen : recipes::GENERATORS)
    generators.push_back({{"generator", gen.kind}, {"params", gen.description}});
  // In a braced JSON list, pairs that start with a string become an object. The three slot names
  // are not such pairs, so they become an array.
  return {{"count", std::uint64_t(count)},
          {"tables", std::move(groups)},
          {"user_slots", {"User 1", "User 2", "User 3"}},
          {"generators", std::move(generators)}};
}

// Unlike a factory entry this one carries its category, because user presets are listed together
// under a single key.
Json user_preset_json(const fx_presets::UserPreset& p) {
  return {{"name", p.name},
          {"about", p.about},
          {"tags", fmt::format("{}", fmt::join(p.tags, " "))},
          {"category", p.category},
          {"user", true}};
}

Json all_presets_json() {
  // Without a category presets_json has no failing path, so value() has a result to take.
  Json out = presets_json(std::nullopt, std::nullopt).value();
  Json users = Json::array();
  for (const auto& p : fx_presets::list("tide")) users.push_back(user_preset_json(p));
  const std::uint64_t base = out["count"].is_number_unsigned() ? out["count"].get<std::uint64_t>() : 0;
  // The size must be added before the next line moves the array away.
  out["count"] = base + users.size();
  if (!users.empty()) out["presets"]["user"] = std::move(users);
  return out;
}

}  // namespace dsp::tide::patch
