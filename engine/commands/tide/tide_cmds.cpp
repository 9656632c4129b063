/*
 * Answers the four synth commands: patching a track's Tide device, describing it, and searching
 * presets and wavetables. A patch works on a copy of the track's device, or on a new one if the
 * track holds something else; a preset or the init patch lays the base, then parameters and
 * modulations go on top, and the copy replaces the track's instrument only when every step has
 * succeeded. The patch and describe answers come from the same device reader, so they share one
 * shape. Both searches split the query into lowercase words and need no engine state.
 */
#include "engine/commands/tide/tide_cmds.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/commands/args.h"
#include "engine/commands/dispatcher.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/util/ascii.h"

namespace commands::tide {

namespace {

namespace t = dsp::tide;

// The words of a query, lowercased.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A run of spaces or a leading one finds word empty here and adds nothing, so callers never
      // see an empty word.
      if (!word.empty()) out.push_back(util::ascii_lower(word));
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it, so it is added here.
  if (!word.empty()) out.push_back(util::ascii_lower(word));
  return out;
}

// An empty slot counts as no, so callers may dereference the optional once this returns true.
bool is_tide(const std::optional<model::Plugin>& device) {
  return device && device->kind == model::PluginKind::builtin && device->type == "tide";
}

// The device state: a JSON object whose "preset" names the factory or user preset the patch
// came from; other keys (the user wavetable slots) are kept as they stand.
Json parse_state(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  // Parsing runs with exceptions off: text that is not JSON gives a discarded value, which is not
  // an object, so it ends up as an empty state just like a missing one.
  Json j = Json::parse(*text, nullptr, false);
  return j.is_object() ? j : Json::object();
}

// Gives nothing when the key is missing or holds something other than a string; describe then
// reports a null preset.
std::optional<std::string> state_preset(const model::Plugin& device) {
  const Json s = parse_state(device.state);
  const auto it = s.find("preset");
  if (it == s.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads everything back from the device and not from the command's arguments, so a patch answer
// shows the values that were really stored, including those a preset brought in.
Json describe(const model::Plugin& device) {
  const dsp::ParamMap& map = device.params;
  Json params = Json::object();
  for (const auto& [name, value] : map) params[name] = value;
  Json mods = Json::array();
  for (const t::ActiveMod& m : t::collect_mods(map)) {
    Json row = {{"slot", m.slot + 1},
                {"from", t::SOURCES[m.source]},
                {"to", t::params()[m.destination].name},
                {"amount", m.amount}};
    // A via of 0 or one past the source list is left out of the row, which also keeps the index
    // inside SOURCES.
    if (m.via > 0 && m.via < t::kSources) row["via"] = t::SOURCES[m.via];
    mods.push_back(std::move(row));
  }
  Json fx = Json::array();
  for (std::uint8_t u : t::rack_order(map))
    if (t::unit_on(map, u)) fx.push_back(t::RACK_UNITS[u]);
  Json tables = Json::array();
  for (std::size_t k = 0; k < 3; ++k) {
    // Each oscillator has its own block of parameters, kOscStride apart. The first value in a
    // block is its switch, on above 0.5, and the next one picks its wavetable.
    const std::size_t b = t::kOscBase + t::kOscStride * k;
    if (t::value(map, b) <= 0.5) continue;
    const auto names = *t::enum_names(b + 1);
    // The stored value is a double and may lie outside the list, so it is clamped and then
    // truncated: with 4 names, 7 gives index 3, -1 gives 0 and 2.9 gives 2.
    tables.push_back(names[std::size_t(std::clamp(t::value(map, b + 1), 0.0, double(names.size() - 1)))]);
  }
  const auto preset = state_preset(device);
  return {{"preset", preset ? Json(*preset) : Json(nullptr)},
          {"params", std::move(params)},
          {"mods", std::move(mods)},
          {"fx", std::move(fx)},
          {"tables", std::move(tables)},
          {"name", device.name}};
}

// Success has two forms: a preset, or a null pointer when neither "preset" nor "category" leads to
// one. Callers must check the pointer as well as the result. With both arguments given, the preset
// has to belong to the category.
util::Result<const t::presets::Preset*> pick_preset(const Json& args) {
  const auto preset = arg_str(args, "preset");
  const auto category = arg_str(args, "category");
  if (category) {
    const std::string cat = util::ascii_lower(*category);
    const auto cats = t::presets::categories();
    if (std::find(cats.begin(), cats.end(), cat) == cats.end()) {
      std::string names;
      for (auto c : cats) names += (names.empty() ? "" : ", ") + std::string(c);
      return util::fail("unknown category '" + *category + "'. Categories: " + names);
    }
    if (preset) {
      // A direct find counts only if it lies in the wanted category. Otherwise the words are
      // searched, and the first hit from that category wins, so the order of the search results
      // decides between several matches.
      if (auto found = t::presets::find(*preset); found.ok() && found.value()->category == cat)
        return found.value();
      std::vector<std::string> words;
      for (const std::string& w : words_of(*preset)) words.push_back(t::match_key(w));
      for (const auto* p : t::presets::search(words))
        if (p->category == cat) return p;
      return util::fail("no '" + cat + "' preset matches '" + *preset + "' (synth_presets category=" + cat +
                        " lists them)");
    }
    // A category alone picks its first preset in list order, so the same request gives the same
    // patch each time.
    for (const auto& p : t::presets::all())
      if (p.category == cat) return &p;
    return static_cast<const t::presets::Preset*>(nullptr);
  }
  if (preset) return t::presets::find(*preset);
  return static_cast<const t::presets::Preset*>(nullptr);
}

// Loads a preset or the init patch, then applies "params" and "mods" to the device.
util::Status patch_device(const Json& args, model::Plugin& device) {
  // The preset is resolved before the device is touched, but a later bad parameter or mod returns
  // with the device already partly changed. Callers must therefore pass a copy and drop it on
  // failure, as synth_patch does.
  auto picked = pick_preset(args);
  if (!picked.ok()) return util::fail(picked.error());
  Json state = parse_state(device.state);
  if (const auto* preset = picked.value()) {
    // Old parameters are cleared first, or values the preset does not mention would survive from
    // the previous patch.
    device.params.clear();
    if (auto m = t::merge(device.params, preset->params); !m.ok()) return m;
    // Only this key is replaced; the rest of the parsed state is written back below.
    state["preset"] = preset->name;
  } else if (arg_bool(args, "init").value_or(false)) {
    device.params.clear();
    state.erase("preset");
  }
  auto params = arg_params(args);
  if (!params.ok()) return util::fail(params.error());
  // Explicit parameters are merged after the preset, so they override its values. Without a preset
  // or "init" they adjust the patch as it stands.
  if (params.value())
    if (auto m = t::merge(device.params, *params.value()); !m.ok()) return m;
  if (const auto it = args.find("mods"); args.is_object() && it != args.end() && !it->is_null()) {
    if (!it->is_array()) return util::fail("'mods' must be an array of { from, to, amount, via? }");
    // Mods are applied in list order on top of the merged parameters, and the first bad one ends
    // the command.
    for (const Json& mod : *it) {
      const auto from = mod.is_object() ? arg_str(mod, "from") : std::nullopt;
      if (!from) return util::fail("each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)");
      const auto to = arg_str(mod, "to");
      if (!to) return util::fail("each mod needs \"to\" (a parameter name such as filter1_cutoff)");
      const auto amount = arg_f64(mod, "amount");
      if (!amount) return util::fail("each mod needs a numeric \"amount\" (-1 to 1; 0 removes it)");
      const auto via = arg_str(mod, "via");
      const auto set = t::set_mod(device.params, *from, *to,
                                  via ? std::optional<std::string_view>(*via) : std::nullopt, *amount);
      if (!set.ok()) return util::fail(set.error());
    }
  }
  // An empty object is stored as no state at all, so a device without a preset or other keys
  // carries no "{}" text.
  device.state = state.empty() ? std::nullopt : std::optional<std::string>(state.dump());
  return {};
}

// The track is written to in one place, near the end. Each error return comes before it, so a
// rejected patch leaves the old instrument in its slot.
CmdResult synth_patch(engine::Engine& engine, const Json& args) {
  const auto track_ref = req_str(args, "track");
  if (!track_ref.ok()) return error(track_ref.error());
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    const auto id = resolve_track(st.project, *track_ref);
    if (!id.ok()) return error(id.error());
    model::Track* track = st.project.track_mut(*id);
    if (!track) return error("track vanished");
    if (track->kind != model::TrackKind::instrument)
      return error("'" + track->name +
                   "' is not an instrument track; add one with track_add kind=instrument");
    std::optional<std::string> replaced;
    model::Plugin device;
    if (is_tide(track->instrument)) {
      device = *track->instrument;
    } else {
      // The old instrument's name is noted now, because the answer reports it after the slot has
      // been overwritten.
      if (track->instrument) replaced = track->instrument->name;
      auto made = engine::builtin_plugin(st, "tide");
      if (!made.ok()) return error(made.error());
      device = std::move(made.value().record);
    }
    if (auto done = patch_device(args, device); !done.ok()) return error(done.error());
    // The answer and the id are taken from device before it is moved into the track.
    Json result = describe(device);
    result["plugin"] = device.id;
    if (replaced) result["replaced"] = *replaced;
    track->instrument = std::move(device);
    return result;
  });
}

CmdResult synth_describe(engine::Engine& engine, const Json& args) {
  const auto track_ref = req_str(args, "track");
  if (!track_ref.ok()) return error(track_ref.error());
  // The lock is held until the function returns, since track points into the project and describe
  // reads through it.
  auto st = engine.lock_state();
  const auto id = resolve_track(st->project, *track_ref);
  if (!id.ok()) return error(id.error());
  const model::Track* track = st->project.track(*id);
  if (!track) return error("track vanished");
  if (!is_tide(track->instrument))
    return error("track '" + track->name + "' has no Tide synth; synth_patch puts one there");
  Json result = describe(*track->instrument);
  result["plugin"] = track->instrument->id;
  return result;
}

CmdResult synth_presets(const Json& args) {
  const auto category = arg_str(args, "category");
  std::vector<std::string> words;
  // Query words go through match_key just as in pick_preset, so a word that finds a preset here
  // also finds it in synth_patch.
  for (const std::string& w : words_of(arg_str(args, "query").value_or(""))) words.push_back(t::match_key(w));
  std::string cat;
  if (category) {
    cat = util::ascii_lower(*category);
    const auto cats = t::presets::categories();
    if (std::find(cats.begin(), cats.end(), cat) == cats.end()) {
      std::string names;
      for (auto c : cats) names += (names.empty() ? "" : ", ") + std::string(c);
      return error("unknown category '" + *category + "'. Categories: " + names);
    }
  }
  Json by_category = Json::object();
  std::size_t count = 0;
  for (const auto* p : t::presets::search(words)) {
    // An empty cat means no category was asked for, and nothing is filtered out.
    if (!cat.empty() && p->category != cat) continue;
    Json tags = Json::array();
    for (const auto& tag : p->tags) tags.push_back(tag);
    // The first preset of a category creates its entry as null, which push_back turns into an
    // array.
    by_category[p->category].push_back(
        {{"name", p->name}, {"about", p->description}, {"tags", std::move(tags)}});
    ++count;
  }
  return Json{{"count", count}, {"presets", std::move(by_category)}};
}

CmdResult synth_tables(const Json& args) {
  const auto query = arg_str(args, "query");
  std::vector<std::string> words;
  for (const std::string& w : words_of(query.value_or(""))) words.push_back(util::ascii_lower(w));
  Json list = Json::array();
  for (std::size_t i = 0; i < t::tables::kBuiltins; ++i) {
    // The three texts are joined with spaces, so a query word, which holds none, cannot match
    // across two of them.
    const std::string text = util::ascii_lower(std::string(t::tables::table_name(i)) + " " +
                                               std::string(t::tables::table_category(i)) + " " +
                                               std::string(t::tables::table_description(i)));
    // Every word must occur somewhere in the text, as a substring. With no words the test holds
    // for each table, so an empty query lists them all.
    if (!std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; }))
      continue;
    list.push_back({{"index", i},
                    {"name", t::tables::table_name(i)},
                    {"category", t::tables::table_category(i)},
                    {"about", t::tables::table_description(i)},
                    {"frames", t::tables::table_frames(i)}});
  }
  // Braced initializers are evaluated left to right, so the size is read before list is moved
  // away.
  return Json{{"count", list.size()}, {"tables", std::move(list)}};
}

}  // namespace

CmdResult dispatch(engine::Engine& engine, std::string_view name, const Json& args) {
  if (name == "synth_patch") return synth_patch(engine, args);
  if (name == "synth_describe") return synth_describe(engine, args);
  if (name == "synth_presets") return synth_presets(args);
  if (name == "synth_tables") return synth_tables(args);
  return error("unknown command '" + std::string(name) + "'");
}

// May be called repeatedly or from several threads; the route is installed once.
void install() {
  static std::once_flag once;
  std::call_once(once, [] { install_route(Route::tide, &dispatch); });
}

}  // namespace commands::tide
