/*
 * Parses the factory preset text into records and finds presets in them. parse_src reads line by
 * line, with the last preset in the list as the one being filled, and gives up at the first bad
 * line with its number. The parsed list is built once inside all and never changes, which is why
 * find and search can hand out plain pointers into it. find tries the narrowest reading of a name
 * first and falls back to the ranked search only when no preset name contains the text.
 */
#include "engine/dsp/tide/presets.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/words.h"
#include "engine/util/ascii.h"
#include "engine/util/decimal.h"
#include "engine/util/unicode.h"

namespace dsp::tide::presets {

namespace {

// A preset header must name one of these exactly, including case.
constexpr std::string_view kCategories[] = {"bass",    "lead",  "supersaw", "pluck", "keys",     "pad",
                                            "strings", "brass", "bell",     "arp",   "vocal",    "fx",
                                            "texture", "drums", "huge",     "funk",  "house",    "electro",
                                            "dubstep", "dnb",   "drone",    "edm",   "synthwave"};
// Each name doubles as part of parameter names: "delay" gives the prefix "fx_delay_" and the
// switch "fx_delay_on". A new entry therefore needs parameters spelled the same way.
constexpr std::string_view kRackSections[] = {
    "dist",    "chorus",    "phaser",  "flanger",   "eq",   "comp", "delay", "reverb",
    "shimmer", "dimension", "shifter", "resonator", "gate", "tape", "wah",   "pump"};

std::string_view trim(std::string_view s) { return util::trim_ascii(s); }

// Runs of blanks count as one separator and no empty piece comes out. The views point into `s`, so
// they last only as long as its text.
std::vector<std::string_view> split_ws(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Unlike split_ws this keeps empty pieces: "a||b" gives three, and an empty input gives one.
// Header fields rely on it, since an empty description must still hold its position.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A level, an amount or a value written as digits: no "inf" or "nan", no doubled sign.
std::optional<double> decimal(std::string_view text) { return util::decimal_number(trim(text)); }

util::Status merge_one(ParamMap& map, std::string_view name, double v) {
  return merge(map, ParamMap{{std::string(name), v}});
}

// Sets one key of a section line; the error text without the line prefix.
util::Status set_key(ParamMap& map, std::string_view name, std::string_view value) {
  // An unknown name is refused before the value is read, so index has found the name by the time
  // string_value's result is dereferenced below.
  if (!index(name)) return util::fail("no parameter '" + std::string(name) + "'");
  double v = 0;
  // Digits are tried first; only text that is not a number goes to string_value, as with
  // shape=steps.
  if (const auto d = decimal(value)) {
    v = *d;
  } else {
    const auto parsed = string_value(name, value);
    if (!parsed->ok()) return util::fail(parsed->error());
    v = parsed->value();
  }
  return merge_one(map, name, v);
}

}  // namespace

std::span<const std::string_view> categories() noexcept { return kCategories; }

std::string line_error(std::size_t line_index, std::string_view message) {
  // The index counts from 0, the message from 1.
  return "presets.txt line " + std::to_string(line_index + 1) + ": " + std::string(message);
}

util::Result<std::vector<Preset>> parse_src(std::string_view text) {
  std::vector<Preset> list;
  const auto lines = split(text, '\n');
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string_view line = trim(lines[li]);
    auto error = [&](std::string_view message) { return util::fail(line_error(li, message)); };
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '=') {
      std::vector<std::string_view> fields;
      for (auto f : split(line.substr(1), '|')) fields.push_back(trim(f));
      // The fifth field, the level, is optional and later ones are ignored. A description cannot
      // contain '|', as the rest of it would shift into the tags.
      if (fields.size() < 4) return error("header needs name | category | description | tags");
      if (std::find(std::begin(kCategories), std::end(kCategories), fields[1]) == std::end(kCategories))
        return error("unknown category '" + std::string(fields[1]) + "'");
      Preset p;
      p.name = fields[0];
      p.category = fields[1];
      p.description = fields[2];
      for (auto t : split(fields[3], ',')) {
        t = trim(t);
        if (!t.empty()) p.tags.emplace_back(t);
      }
      if (fields.size() >= 5) {
        const auto level = decimal(fields[4]);
        if (!level) return error("bad level");
        if (auto m = merge_one(p.params, "level_db", *level); !m.ok()) return error(m.error());
      }
      list.push_back(std::move(p));
      continue;
    }
    if (list.empty()) return error("settings before the first preset");
    // This reference is valid only until the next push_back, so it is taken afresh for each line.
    Preset& cur = list.back();
    if (line.front() == '@') {
      const std::string_view base_name = trim(line.substr(1));
      const Preset* base = nullptr;
      // With two presets of the same name, the first in the text is the base.
      for (const Preset& p : list)
        if (p.name == base_name) {
          base = &p;
          break;
        }
      if (!base) return error("no earlier preset '" + std::string(base_name) + "'");
      // The base's level is never inherited. A header level of -3 stays -3 whatever the base has,
      // and a preset without one ends up with no level_db entry, even if the base sets it.
      const auto own_level = cur.params.find("level_db");
      const std::optional<double> level =
          own_level == cur.params.end() ? std::nullopt : std::optional<double>(own_level->second);
      ParamMap copy = base->params;
      copy.erase("level_db");
      if (level) copy.insert_or_assign("level_db", *level);
      // Replaces everything set so far, tables included, so settings written above the '@' line
      // are lost except for the level.
      cur.params = std::move(copy);
      cur.tables = base->tables;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return error("expected 'section: key=value'");
    const std::string section(trim(line.substr(0, colon)));
    const std::string_view content = line.substr(colon + 1);
    if (section == "tables") {
      const auto names = split_ws(content);
      if (names.size() > 3) return error("a preset carries at most 3 tables");
      // A later tables line replaces the list, including one copied by '@'; it does not add to it.
      cur.tables.assign(names.begin(), names.end());
      continue;
    }
    if (section == "mod") {
      for (std::string_view route : split_ws(content)) {
        const std::size_t eq = route.find('=');
        // '>' is looked for only left of '='. In "lfo1>cut=0.4*env2" gt is 4 and eq is 8, so the
        // source is "lfo1", the destination "cut", the amount 0.4 and the via "env2".
        const std::size_t gt = eq == std::string_view::npos ? eq : route.substr(0, eq).find('>');
        if (eq == std::string_view::npos || gt == std::string_view::npos)
          return error("bad mod '" + std::string(route) + "'");
        const std::string_view rest = route.substr(eq + 1);
        const std::size_t star = rest.find('*');
        const auto amount = decimal(rest.substr(0, star));
        if (!amount) return error("bad amount in '" + std::string(route) + "'");
        std::optional<std::string_view> via;
        if (star != std::string_view::npos) via = rest.substr(star + 1);
        const auto set =
            set_mod(cur.params, route.substr(0, gt), route.substr(gt + 1, eq - gt - 1), via, *amount);
        if (!set.ok()) return error(set.error());
      }
      continue;
    }
    // The section name decides what goes in front of each key and which switch the line turns on.
    // With "set" both stay empty, so its keys are full parameter names; env and lfo lines have a
    // prefix but no switch.
    std::string prefix, switch_name;
    const bool is_rack =
        std::find(std::begin(kRackSections), std::end(kRackSections), section) != std::end(kRackSections);
    if (section == "set") {
    } else if (section == "sub" || section == "noise") {
      prefix = section + "_";
      switch_name = section + "_on";
    } else if (is_rack) {
      prefix = "fx_" + section + "_";
      switch_name = prefix + "on";
    } else if (section == "fxfilter") {
      prefix = "fx_filter_";
      switch_name = "fx_filter_on";
    } else if (section.starts_with("osc") || (section.size() >= 6 && section.starts_with("filter"))) {
      prefix = section + "_";
      switch_name = section + "_on";
    } else if (section.starts_with("env") || section.starts_with("lfo")) {
      prefix = section + "_";
    } else {
      return error("unknown section '" + section + "'");
    }
    // The switch is set before the keys, so a line with no keys still turns its unit on, and an
    // explicit on=0 in the same line is applied last.
    if (!switch_name.empty())
      if (auto m = merge_one(cur.params, switch_name, 1); !m.ok()) return error(m.error());
    for (std::string_view token : split_ws(content)) {
      const std::size_t eq = token.find('=');
      if (eq == std::string_view::npos) return error("expected key=value, got '" + std::string(token) + "'");
      std::string key(token.substr(0, eq));
      const std::string_view value = token.substr(eq + 1);
      auto fail_token = [&](const std::string& e) {
        return error(section + ": " + std::string(token) + ": " + e);
      };
      if (section.starts_with("env")) {
        static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
            {"a", "attack_ms"},  {"d", "decay_ms"},      {"h", "hold_ms"},      {"s", "sustain"},
            {"r", "release_ms"}, {"ac", "attack_curve"}, {"dc", "decay_curve"}, {"rc", "release_curve"}};
        // None of the long names equals a short one, so a key is translated at most once without
        // leaving the loop: "env2: d=300" sets env2_decay_ms.
        for (auto [from, to] : kShort)
          if (key == from) key = to;
      }
      // A comma list fills the whole pattern: "steps=1,0,-1,0" sets the count to 4, the shape to
      // "steps" and s1 to s4 to the values. A single number such as "steps=8" has no comma and
      // takes the ordinary path, setting the count alone.
      if (section.starts_with("lfo") && key == "steps" && value.find(',') != std::string_view::npos) {
        const auto pieces = split(value, ',');
        if (auto m = set_key(cur.params, prefix + "steps", std::to_string(pieces.size())); !m.ok())
          return fail_token(m.error());
        if (auto m = set_key(cur.params, prefix + "shape", "steps"); !m.ok()) return fail_token(m.error());
        for (std::size_t i = 0; i < pieces.size(); ++i)
          if (auto m = set_key(cur.params, prefix + "s" + std::to_string(i + 1), pieces[i]); !m.ok())
            return fail_token(m.error());
        continue;
      }
      if (auto m = set_key(cur.params, prefix + key, value); !m.ok()) return fail_token(m.error());
    }
  }
  return list;
}

const std::vector<Preset>& all() {
  static const std::vector<Preset> list = [] {
    auto parsed = parse_src(factory_text());
    // A factory text that does not parse gives an empty list, so lookups then report that nothing
    // was found and the parse error itself is dropped.
    return parsed.ok() ? std::move(parsed.value()) : std::vector<Preset>{};
  }();
  return list;
}

// A word scores once, at the first place that has it: 4 in the name, 3 in the category or as a
// whole tag, 1 in the description. "bass" in the name plus "warm" as a tag makes 7. With no words
// every preset passes with 0, in list order.
std::vector<const Preset*> search(std::span<const std::string> words) {
  std::vector<std::pair<int, const Preset*>> scored;
  for (const Preset& p : all()) {
    const std::string n = match_key(p.name), c = match_key(p.category),
                      d = util::unicode_lower(p.description);
    int score = 0;
    bool in = true;
    for (const std::string& w : words) {
      if (n.find(w) != std::string::npos)
        score += 4;
      else if (c.find(w) != std::string::npos)
        score += 3;
      else if (std::any_of(p.tags.begin(), p.tags.end(),
                           [&](const std::string& t) { return match_key(t) == w; }))
        score += 3;
      else if (d.find(w) != std::string::npos)
        score += 1;
      else {
        in = false;
        break;
      }
    }
    // One word found nowhere excludes the preset, however well the others matched.
    if (in) scored.emplace_back(score, &p);
  }
  // The sort must be stable, or presets with equal scores would lose their list order.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const Preset*> out;
  for (const auto& s : scored) out.push_back(s.second);
  return out;
}

util::Result<const Preset*> find(std::string_view name) {
  const std::string q = renamed::preset_name(name);
  const std::string key = match_key(q);
  const auto& list = all();
  for (const Preset& p : list)
    if (match_key(p.name) == key) return &p;
  // An empty key is contained in every name, so without this test a blank request would match the
  // whole list.
  if (!key.empty()) {
    std::vector<const Preset*> hits;
    for (const Preset& p : list)
      if (match_key(p.name).find(key) != std::string::npos) hits.push_back(&p);
    if (hits.size() == 1) return hits.front();
    // Several names containing the text is an error that lists up to ten of them; the word search
    // below is not tried.
    if (hits.size() > 1) {
      std::string names;
      for (std::size_t i = 0; i < hits.size() && i < 10; ++i) names += (i ? ", " : "") + hits[i]->name;
      return util::fail("'" + q + "' matches several presets: " + names);
    }
  }
  std::vector<std::string> words;
  for (std::string_view w : white_split(q)) {
    std::string k = match_key(w);
    // Words whose key is under three bytes are dropped. Every word has to match, so a stray "a" or
    // "of" could otherwise rule out the right preset.
    if (k.size() >= 3) words.push_back(std::move(k));
  }
  if (!words.empty()) {
    const auto r = search(words);
    // A lone result is accepted even if it matched only by category, tag or description.
    if (r.size() == 1) return r.front();
    if (r.size() > 1) {
      std::string names;
      for (std::size_t i = 0; i < r.size() && i < 8; ++i) names += (i ? ", " : "") + r[i]->name;
      return util::fail("no preset named '" + q + "'. Closest: " + names);
    }
  }
  return util::fail("no preset named '" + q + "'. synth_presets lists them by category");
}

}  // namespace dsp::tide::presets

namespace dsp::tide::renamed {

// Old names are compared whole, ignoring case and outer blanks. Any other name comes back exactly
// as given, blanks included.
std::string preset_name(std::string_view name) {
  const std::string_view t = util::trim_ascii(name);
  if (util::ascii_equal_ci(t, "Moog Bass")) return "Ladder Bass";
  if (util::ascii_equal_ci(t, "Wurli")) return "Reed Piano";
  return std::string(name);
}

}  // namespace dsp::tide::renamed
