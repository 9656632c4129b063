/*
 * Turns JSON requests into edits of a sparse Tide parameter map, and into user wavetables. The
 * apply function first settles the base (a preset's values, an emptied map, or the map as it
 * stands), then lays params, modulation routes and effects order over it, so later stages see what
 * earlier ones wrote. Parameter values reach the map through merge, which also removes entries
 * equal to their default. The table builder is separate: it touches no map and works from either a
 * named generator or lists of partials. Errors travel back as text in the returned result.
 */
#include "engine/dsp/tide/patch_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/recipes.h"
#include "engine/dsp/words.h"
#include "engine/util/ascii.h"

namespace dsp::tide::patch {

namespace {

using Json = nlohmann::json;

// A missing key and a value of another type both give nullopt, so callers can't tell them apart; a
// numeric "via", for example, counts as no via.
std::optional<std::string> text_at(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An explicit JSON null counts as absent. The pointer refers into obj, so it is valid only while
// obj lives unchanged.
const Json* present(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// The first of `keys` that holds a text.
std::optional<std::string> first_text(const Json& obj, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (auto t = text_at(obj, k)) return t;
  return std::nullopt;
}

util::Status apply_params(ParamMap& map, const Json& params) {
  if (!params.is_object())
    return util::fail("'params' must be an object of parameter name to number or name");
  // Edits are collected first and merged once at the end, so a value of the wrong type or an
  // unreadable name leaves map untouched.
  ParamMap edits;
  for (const auto& [key, v] : params.items()) {
    if (v.is_boolean()) {
      edits[key] = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
      edits[key] = v.get<double>();
    } else if (v.is_string()) {
      // Two layers of failure: an empty optional means the key is not a row, while an error inside
      // it means the row exists but the text doesn't fit it.
      const auto parsed = string_value(key, v.get<std::string>());
      if (!parsed) return util::fail("Tide has no parameter '" + key + "'");
      if (!parsed->ok()) return util::fail(parsed->error());
      edits[key] = parsed->value();
    } else {
      return util::fail(key + " must be a number or a name");
    }
  }
  return merge(map, edits);
}

// Routes are set one by one in array order, so when one fails, those before it stay in map.
util::Status apply_mods(ParamMap& map, const Json& mods) {
  if (!mods.is_array()) return util::fail("'mods' must be an array of { from, to, amount, via? }");
  for (const Json& m : mods) {
    const auto from = first_text(m, {"from", "source", "src"});
    if (!from) return util::fail("each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)");
    const auto to = first_text(m, {"to", "destination", "dst"});
    if (!to) return util::fail("each mod needs \"to\" (a parameter name such as filter1_cutoff)");
    const Json* amount = nullptr;
    // The first key that exists wins, whatever it holds: { "amount": null, "depth": 0.5 } is
    // refused rather than falling back to depth. Calling contains is fine here because first_text
    // has already turned away entries that are not objects.
    for (const char* k : {"amount", "amt", "depth"})
      if (m.contains(k)) {
        amount = &m[k];
        break;
      }
    if (!amount || !amount->is_number())
      return util::fail("each mod needs a numeric \"amount\" (-1 to 1; 0 removes it)");
    const auto via = text_at(m, "via");
    const auto set = set_mod(map, *from, *to, via ? std::optional<std::string_view>(*via) : std::nullopt,
                             amount->get<double>());
    if (!set.ok()) return util::fail(set.error());
  }
  return {};
}

// Named units come first and the rest follow in their current order. With ["reverb", "dist"],
// reverb gets position 1, dist 2, and the other 15 units take 3 to 17.
util::Status apply_order(ParamMap& map, const Json& order) {
  if (!order.is_array()) return util::fail("'fx_order' must be an array of unit names");
  std::vector<std::uint8_t> named;
  for (const Json& item : order) {
    if (!item.is_string()) return util::fail("fx_order takes unit names");
    // Case and any leading "fx_" are dropped before the two long names are mapped: "FX_Distortion"
    // becomes "distortion", then "dist".
    std::string name = util::ascii_lower(item.get<std::string>());
    while (name.starts_with("fx_")) name.erase(0, 3);
    const std::string unit = name == "distortion" ? "dist" : name == "compressor" ? "comp" : name;
    const auto it = std::find(RACK_UNITS.begin(), RACK_UNITS.end(), unit);
    if (it == RACK_UNITS.end()) {
      std::string units;
      for (auto u : RACK_UNITS) {
        if (!units.empty()) units += ", ";
        units += std::string(u);
      }
      return util::fail("unknown effects unit '" + name + "'. Units: " + units);
    }
    const auto u = std::uint8_t(it - RACK_UNITS.begin());
    // A repeated unit keeps its first place.
    if (std::find(named.begin(), named.end(), u) == named.end()) named.push_back(u);
  }
  // The current order must be read in full before the loop below starts writing, since those
  // writes change the positions it is derived from.
  for (std::uint8_t u : rack_order(map))
    if (std::find(named.begin(), named.end(), u) == named.end()) named.push_back(u);
  for (std::size_t p = 0; p < named.size(); ++p) {
    const std::size_t unit = named[p];
    // Each unit's block opens with its switch, then its position.
    set_one(map, RACK_BASE + RACK_OFFSETS[unit] + 1, double(p + 1));
  }
  return {};
}

// The shortest digits that read back as the same 32-bit float, written out without an
// exponent (1e-07 is "0.0000001"), whole numbers with ".0".
std::string float_text(float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s = ec == std::errc() ? std::string(buf, end) : fmt::format("{}", v);
  // The 'n' catches "nan" and "inf", which must not gain a ".0"; 2 becomes "2.0".
  if (s.find_first_of(".n") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string category_list() {
  std::string out;
  for (auto c : CATEGORIES) {
    if (!out.empty()) out += ", ";
    out += std::string(c);
  }
  return out;
}

// The slot counts from 0: slot 0 erases rows 234 to 237 and slot 31 rows 358 to 361, just below
// the rack. An erased row reads as its default.
void clear_slot(ParamMap& map, std::size_t slot) {
  for (std::size_t r = 0; r < kModStride; ++r)
    map.erase(std::string(PARAMS[kModBase + kModStride * slot + r].name));
}

void set_one(ParamMap& map, std::size_t row, double v) {
  (void)merge(map, ParamMap{{std::string(PARAMS[row].name), v}});
}

// A null pointer in a successful result means no preset applies, which apply treats as keeping or
// clearing the current map.
util::Result<const presets::Preset*> pick_preset(const Json& program) {
  using P = const presets::Preset*;
  const auto preset = text_at(program, "preset");
  const auto category = text_at(program, "category");
  if (category) {
    const std::string cat = util::ascii_lower(*category);
    if (std::find(CATEGORIES.begin(), CATEGORIES.end(), cat) == CATEGORIES.end())
      return util::fail("unknown category '" + *category + "'. Categories: " + category_list());
    if (preset) {
      // An exact find counts only if it lies in the asked category; otherwise the word search
      // below takes its first hit there.
      if (auto found = presets::find(*preset); found.ok() && found.value()->category == cat)
        return found.value();
      std::vector<std::string> words;
      for (const std::string_view w : white_split(*preset)) words.push_back(match_key(w));
      for (const auto* p : presets::search(words))
        if (p->category == cat) return p;
      return util::fail("no '" + cat + "' preset matches '" + *preset + "' (synth_presets category=" + cat +
                        " lists them)");
    }
    for (const auto& p : presets::all())
      if (p.category == cat) return &p;
    return P(nullptr);
  }
  if (preset) return presets::find(*preset);
  return P(nullptr);
}

// A failing stage returns at once, and map keeps whatever the earlier stages wrote. Callers
// needing all or nothing should pass a copy.
util::Result<const presets::Preset*> apply(ParamMap& map, const Json& program) {
  auto picked = pick_preset(program);
  if (!picked.ok()) return picked;
  if (const auto* p = picked.value()) {
    // Replaces the whole map, so nothing of the old sound remains, and "init" is not looked at.
    map = p->params;
  } else if (const Json* init = present(program, "init"); init && init->is_boolean() && init->get<bool>()) {
    map.clear();
  }
  if (const Json* p = present(program, "params"))
    if (auto done = apply_params(map, *p); !done.ok()) return util::fail(done.error());
  // Must run before "mods", or it would wipe the routes just added. Without "mods" it simply
  // removes all routes.
  if (const Json* r = present(program, "mods_replace"); r && r->is_boolean() && r->get<bool>())
    for (std::size_t s = 0; s < kModSlots; ++s) clear_slot(map, s);
  if (const Json* m = present(program, "mods"))
    if (auto done = apply_mods(map, *m); !done.ok()) return util::fail(done.error());
  if (const Json* o = present(program, "fx_order"))
    if (auto done = apply_order(map, *o); !done.ok()) return util::fail(done.error());
  return picked;
}

// When both are given, the generator wins and partials are ignored.
util::Result<recipes::UserTable> make_table(const Json& request) {
  const auto generator = text_at(request, "generator");
  const Json* partials = present(request, "partials");
  if (!generator && !(partials && partials->is_array()))
    return util::fail(
        "give a generator (with params a-f), partials (one list of harmonic amplitudes, or one list per "
        "frame), "
        "or a clip to resynthesise");
  const std::string name = text_at(request, "name").value_or("User table");
  std::size_t frames = 32;
  // The cap comes before the cast because converting a double too large for size_t is undefined. A
  // negative or non-numeric count keeps 32.
  if (const Json* f = present(request, "frames"); f && f->is_number() && f->get<double>() >= 0)
    frames = std::size_t(std::min(f->get<double>(), 1e6));
  if (generator) {
    std::array<float, 6> p{};
    if (const Json* ps = present(request, "params"); ps && ps->is_object()) {
      for (const auto& [key, v] : ps->items()) {
        if (key.size() != 1 || key[0] < 'a' || key[0] > 'f')
          return util::fail("generator params are named a to f, not '" + key + "'");
        if (!v.is_number()) return util::fail("generator params are numbers");
        // Letters map to slots, 'a' to 0 and 'f' to 5; letters not given stay 0.
        p[std::size_t(key[0] - 'a')] = v.get<float>();
      }
    }
    auto spectra = recipes::recipe_spectra(util::ascii_lower(*generator), p, frames);
    if (!spectra) {
      std::string kinds;
      for (const auto& g : recipes::GENERATORS) {
        if (!kinds.empty()) kinds += ", ";
        kinds += std::string(g.kind);
      }
      return util::fail("unknown generator '" + *generator + "'. Generators: " + kinds);
    }
    std::string about = *generator + " [";
    for (std::size_t i = 0; i < 6; ++i) about += (i ? ", " : "") + float_text(p[i]);
    about += "]";
    return recipes::UserTable::from_spectra_harm(name, std::move(about), *spectra, 256);
  }
  std::vector<std::vector<float>> lists;
  const auto read = [](const Json& list) {
    std::vector<float> out;
    if (list.is_array())
      for (const Json& v : list) out.push_back(v.is_number() ? v.get<float>() : 0.0f);
    return out;
  };
  // The emptiness test guards the [0] access. The first element decides the layout for all: in a
  // list of lists, an entry that isn't an array reads as an empty list.
  if (!partials->empty() && (*partials)[0].is_array()) {
    // More than 32 key lists are cut to 32: a table holds at most 32 frames.
    for (const Json& l : *partials)
      if (lists.size() < 32) lists.push_back(read(l));
  } else {
    lists.push_back(read(*partials));
  }
  const bool any = std::any_of(lists.begin(), lists.end(), [](const auto& l) {
    return std::any_of(l.begin(), l.end(), [](float v) { return v != 0.0f; });
  });
  if (!any) return util::fail("partials are all zero");
  // A single list makes one frame whatever was asked. Otherwise the count is at least the number
  // of lists: 3 lists with frames 2 give 3. The cut to 32 above keeps clamp's lower bound from
  // passing its upper one.
  const std::size_t f = lists.size() == 1 ? 1 : std::clamp<std::size_t>(frames, lists.size(), 32);
  return recipes::UserTable::from_spectra_harm(name, "from partial lists", recipes::partial_spectra(lists, f),
                                               256);
}

}  // namespace dsp::tide::patch
