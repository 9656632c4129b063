// Hearing presets through a private lab instance of their plugin: previewing one on the
// preview bus, and searching every plugin's presets by words and by sound, listening to the
// best few matches not heard yet.
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/presets/lab.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/signals.h"
#include "engine/presets/store.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;

using Json = nlohmann::json;
using commands::error;

// A loaded preset comes in one of three forms and takes one route in: state bytes, a program index
// or a parameter list. For a state or a program the plugin's own status is passed back. The
// parameter route ends in success, since nothing there is collected from the single set_param
// calls.
util::Status push_into_lab(LabPlugin& plugin, const Loaded& loaded) {
  if (const auto* st = std::get_if<LoadedState>(&loaded)) return plugin.set_state(st->bytes);
  if (const auto* prog = std::get_if<LoadedProgram>(&loaded)) return plugin.set_program(prog->index);
  // The two other forms have returned by now, so std::get finds the parameter list and does not
  // throw.
  const auto& values = std::get<LoadedParams>(loaded).values;
  // A value's position in the list is its parameter index, so the list must keep the plugin's
  // parameter order. Values are held to 0..1: 1.2 goes in as 1.0 and -0.1 as 0.0.
  for (std::size_t i = 0; i < values.size(); ++i)
    plugin.set_param(static_cast<std::uint32_t>(i), std::clamp(values[i], 0.0F, 1.0F));
  return {};
}

namespace {

// The read guard lives only for this call, so no caller holds the engine state while it loads or
// renders.
double hear_sample_rate(engine::Engine& engine) {
  const engine::ReadGuard state = engine.read_state();
  return state->sample_rate;
}

// The pointer returned points into the catalogue's own plugin list, so it is valid only as long as
// that catalogue lives. Null means no entry has this uid.
const PluginEntry* hear_installed(const Catalogue& cat, std::string_view uid) {
  for (const PluginEntry& p : cat.plugins) {
    if (p.uid == uid) return &p;
  }
  return nullptr;
}

// A JSON number as a count: the fraction dropped, negative or not a number 0.
std::optional<std::uint64_t> hear_count(const Json& args, const char* key) {
  // An absent key gives nullopt, which lets the caller tell "not asked" (use the default) from an
  // explicit 0.
  if (!args.is_object() || !args.contains(key) || !args[key].is_number()) return std::nullopt;
  const double v = args[key].get<double>();
  if (std::isnan(v) || v <= 0) return 0;
  // Converting a double beyond the 64-bit range is undefined, so anything from 1.8e19 up, infinity
  // included, becomes the largest count. Below that the cast truncates: 3.9 gives 3.
  return v >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(v);
}

// Shown only in the unknown-descriptor error. The list is plain text, so a descriptor added to
// Desc has to be added here too for the message to name it.
constexpr const char* k_descriptor_names =
    "brightness, attack_ms, sustain, low_end, width, movement, noisiness, pitched, loudness_db, tail_s";
// Checked between presets, not during one: a hearing begun just under 25 seconds still runs to its
// end.
constexpr auto k_listen_budget = std::chrono::seconds(25);

}  // namespace

// Loads the preset, pushes it into the lab instance, renders the probes, scales the result and
// only then hands it to the preview bus. An error at any earlier step returns before start is
// called.
commands::CmdResult preview(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> id = opt_text(args, "id");
  if (!id) return error("missing 'id'");
  const Catalogue cat = gather_presets(engine, false);
  auto entry = find_preset(cat.entries, *id);
  if (!entry) return error(entry.error());
  // A catalogue entry can name a plugin that is missing from the installed list, so this is
  // checked before anything is loaded.
  const PluginEntry* plugin = hear_installed(cat, entry->uid);
  if (plugin == nullptr) return error("that plugin is not installed any more");
  const double rate = hear_sample_rate(engine);
  // Begins as a failure so that the result can be declared outside the locked block and outlive
  // it. The store's lock covers the load alone, not the slow lab work that follows.
  util::Result<Loaded> loaded = util::fail("");
  {
    std::lock_guard lock(cat.store->mutex());
    loaded = load_source(*entry, plugin->format, *cat.store);
  }
  if (!loaded) return error(loaded.error());
  auto lab = audition_lab(engine, entry->uid, rate);
  if (!lab) return error(lab.error());
  LabPlugin& instance = **lab;
  // Must be read before the push: settle is given the parameters as they stood under the previous
  // sound, and a later reading would already hold the new ones.
  const std::vector<float> before = t_params(instance);
  if (auto pushed = push_into_lab(instance, *loaded); !pushed) return error(pushed.error());
  (void)settle(instance, before, settle_max());
  const std::vector<signals::Probe> probes =
      instance.is_instrument() ? signals::instrument_probes(rate) : signals::effect_probes(rate);
  auto buffer = std::make_shared<sounds::preview::Buf>();
  // The probes are rendered in turn and joined end to end into one stereo buffer, so the preview
  // plays them one after another.
  for (const signals::Probe& p : probes) {
    auto out = lab::render(instance, p);
    if (!out) return error(out.error());
    buffer->left.insert(buffer->left.end(), out->first.begin(), out->first.end());
    buffer->right.insert(buffer->right.end(), out->second.begin(), out->second.end());
  }
  // One peak over both channels gives one gain for both, which keeps the left and right balance as
  // rendered.
  float peak = 0.0F;
  for (const std::vector<float>* ch : {&buffer->left, &buffer->right}) {
    for (float v : *ch) peak = std::max(peak, std::fabs(v));
  }
  const double level = args.is_object() && args.contains("level_db") && args["level_db"].is_number()
                           ? args["level_db"].get<double>()
                           : -6.0;
  // Decibels to linear: -6 gives about 0.501. At -60 or below the goal is 0, which mutes the
  // preview.
  const double goal = level <= -60.0 ? 0.0 : std::pow(10.0, level / 20.0);
  // The gain only ever lowers. With a goal of 0.501, a peak of 0.8 gives about 0.63, while a peak
  // of 0.25 would give 2.0 and is held at 1. The threshold on the peak avoids dividing by zero on
  // a silent render.
  const auto gain = static_cast<float>(peak > 0.000001F ? std::min(goal / peak, 1.0) : 1.0);
  for (std::vector<float>* ch : {&buffer->left, &buffer->right}) {
    for (float& v : *ch) v *= gain;
  }
  // Asked just before the start rather than on entry, because loading and rendering take time and
  // a count-in may have begun meanwhile.
  if (engine.shared().preview.count_in.load()) return error("a count-in is running");
  const double rate_now = hear_sample_rate(engine);
  // Length in seconds to two decimals, at the rate the engine has now: 100000 samples at 48000
  // give 2.08. It has to be computed before the buffer is moved away below. A result that is not
  // finite is reported as null.
  const double seconds = std::round(static_cast<double>(buffer->left.size()) / rate_now * 100.0) / 100.0;
  // Compared as a double: the float nearest 0.00001 lies below it and is silent too.
  const bool silent = static_cast<double>(peak) < 0.00001;
  engine.shared().preview.start(std::move(buffer), false);
  return Json{{"previewing", entry->name},
              {"plugin", entry->plugin},
              {"id", entry->id},
              {"seconds", std::isfinite(seconds) ? Json(seconds) : Json()},
              {"silent", silent}};
}

namespace {

// The search the arguments ask for: words, a heard preset to sound like, descriptor ranges,
// instruments or effects.
util::Result<search::Query> query_of(const Json& args, const Catalogue& cat,
                                     const std::optional<std::string>& similar) {
  // Fields the arguments don't give stay unset, and a query with no words, no similar preset and
  // no range is refused. A kind alone is therefore not enough to search by.
  search::Query query;
  if (const auto q = opt_text(args, "query")) {
    for (std::string& w : search::tokens(*q)) {
      // Compared with the last word kept, so repeats that stand next to each other collapse: "warm
      // warm pad" becomes "warm", "pad".
      if (query.words.empty() || query.words.back() != w) query.words.push_back(std::move(w));
    }
  }
  if (similar) {
    // Other threads can add hearings to this map, so the lookup and the reading of the description
    // both happen under the store's lock.
    std::lock_guard lock(cat.store->mutex());
    const auto h = cat.store->index.heard.find(*similar);
    if (h == cat.store->index.heard.end())
      return error(
          "that preset has not been listened to yet (preset_preview or a search with sound words describes "
          "it)");
    query.similar_to = h->second.desc;
  }
  if (args.is_object() && args.contains("ranges") && args["ranges"].is_object()) {
    for (const auto& [name, value] : args["ranges"].items()) {
      // A range that is not a pair of numbers is passed over without an error. If nothing else was
      // asked for, the check for an empty query below then answers.
      if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) continue;
      // An empty description is asked for the name merely to learn whether such a descriptor
      // exists.
      if (!descriptors::Desc{}.get(name))
        return error("unknown descriptor '" + name + "' (" + k_descriptor_names + ")");
      query.ranges.push_back({name, value[0].get<float>(), value[1].get<float>()});
    }
  }
  if (query.words.empty() && !query.similar_to && query.ranges.empty())
    return error("say what to look for (query, similar_to or ranges)");
  // Without a kind both instruments and effects stay in. "instrument" asks for instruments, and
  // any other text asks for effects.
  if (const auto kind = opt_text(args, "kind")) query.instrument = *kind == "instrument";
  return query;
}

// What the store has heard of each candidate. The caller holds the store's lock.
std::vector<std::optional<descriptors::Desc>> heard_of(const Catalogue& cat,
                                                       const std::vector<const PresetRef*>& candidates) {
  // One slot per candidate in the same order, empty for a preset not heard, so an index into
  // candidates is also an index into this list.
  std::vector<std::optional<descriptors::Desc>> out;
  out.reserve(candidates.size());
  // Most presets are never heard: an empty map costs nothing to ask.
  for (const PresetRef* e : candidates) {
    if (cat.store->index.heard.empty()) {
      out.emplace_back();
      continue;
    }
    const auto h = cat.store->index.heard.find(e->id);
    out.push_back(h != cat.store->index.heard.end() ? std::optional(h->second.desc) : std::nullopt);
  }
  return out;
}

// Listens to the best `budget` of the first ranking not heard yet, within the listening time
// and at most two plugins' runs; each hearing goes into the store. How many were heard.
std::size_t listen_to_best(engine::Engine& engine, const Catalogue& cat,
                           const std::vector<const PresetRef*>& candidates,
                           const std::vector<std::pair<std::size_t, float>>& first, std::uint64_t budget) {
  std::size_t listened_now = 0;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::size_t> kept;
  {
    std::lock_guard lock(cat.store->mutex());
    // The budget bounds how far down the ranking this looks, not how many are heard: with a budget
    // of 4 and two of the top four already heard, two are kept.
    for (std::size_t i = 0; i < first.size() && i < budget; ++i) {
      if (!cat.store->index.heard.contains(candidates[first[i].first]->id)) kept.push_back(first[i].first);
    }
  }
  const double rate = hear_sample_rate(engine);
  std::optional<std::string> run_uid;
  int runs = 0;
  for (const std::size_t c : kept) {
    const PresetRef& e = *candidates[c];
    if (std::chrono::steady_clock::now() - start > k_listen_budget) break;
    // A run is a stretch of neighbouring presets of one plugin. For plugins A, A, B, A the last A
    // would open a third run, so listening ends there.
    if (e.uid != run_uid) {
      if (runs == 2) break;
      ++runs;
      run_uid = e.uid;
    }
    const PluginEntry* plugin = hear_installed(cat, e.uid);
    if (plugin == nullptr) continue;
    util::Result<Loaded> loaded = util::fail("");
    {
      std::lock_guard lock(cat.store->mutex());
      loaded = load_source(e, plugin->format, *cat.store);
    }
    // From here on a preset that fails to load, open or render is left out and the search carries
    // on, since listening only adds to the answer.
    if (!loaded) continue;
    auto lab = audition_lab(engine, e.uid, rate);
    if (!lab) continue;
    LabPlugin& instance = **lab;
    // The instance's state is kept so it can be put back after the hearing. If it can't be read,
    // the preset is not pushed at all.
    auto saved = instance.get_state();
    if (!saved) continue;
    // Parameter values are laid over whatever the instance holds, so the saved state is set first
    // as their base. The "or" skips this for a state or a program.
    const bool restored = !std::holds_alternative<LoadedParams>(*loaded) || instance.set_state(*saved).ok();
    if (restored) {
      const std::vector<float> before = t_params(instance);
      if (push_into_lab(instance, *loaded)) {
        (void)settle(instance, before, settle_max());
        if (auto desc = lab::hear(instance, rate)) {
          const auto ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
          // Taken only once the render is over, so other users of the store wait for the write and
          // not for the listening.
          std::lock_guard lock(cat.store->mutex());
          cat.store->index.heard[e.id] = store::Heard{*desc, static_cast<std::uint32_t>(ms.count())};
          cat.store->heard_one();
          ++listened_now;
        }
      }
    }
    (void)instance.set_state(*saved);
  }
  // The file is saved once after the loop, and not at all when nothing new was heard.
  if (listened_now > 0) {
    std::lock_guard lock(cat.store->mutex());
    cat.store->save();
  }
  return listened_now;
}

}  // namespace

// Ranks by words first, listens to a few of the best, then ranks again with what is now known. The
// candidate lists hold pointers into the catalogue, which must therefore stay alive to the end.
commands::CmdResult search_presets(engine::Engine& engine, const Json& args) {
  const Catalogue cat = gather_presets(engine, false);
  std::optional<std::string> uid;
  std::optional<PluginEntry> chosen;
  if (const auto name = opt_text(args, "plugin")) {
    chosen = find_installed(cat.plugins, *name);
    if (!chosen) return error("no installed plugin '" + *name + "'");
    uid = chosen->uid;
  }
  const std::optional<std::string> similar = opt_text(args, "similar_to");
  auto asked = query_of(args, cat, similar);
  if (!asked) return error(asked.error());
  const search::Query& query = *asked;

  std::vector<const PresetRef*> candidates;
  std::vector<const search::Keys*> candidate_keys;
  candidates.reserve(cat.entries.size());
  candidate_keys.reserve(cat.entries.size());
  // Entries and keys run in parallel. Both lists are filled in the same pass, so that position i
  // means the same preset in each.
  for (std::size_t i = 0; i < cat.entries.size(); ++i) {
    const PresetRef* e = cat.entries[i];
    // The preset given as similar_to is left out, as it would otherwise match itself.
    if ((uid && cat.keys[i]->group->uid != *uid) || (similar && e->id == *similar)) continue;
    candidates.push_back(e);
    candidate_keys.push_back(cat.keys[i]);
  }
  // Neither of these two helpers locks. Both read the store, so they are called only while this
  // function holds its lock.
  const auto heard_list = [&] { return heard_of(cat, candidates); };
  const auto verdict = [&](const PresetRef& e) { return verdict_of(cat.plugins, *cat.store, e); };
  // Ranges and the similar preset are kept out of the first ranking, which chooses what to listen
  // to, and come in at the final one.
  search::Query words_only;
  words_only.words = query.words;
  words_only.instrument = query.instrument;
  std::vector<std::pair<std::size_t, float>> first;
  {
    std::lock_guard lock(cat.store->mutex());
    first = search::rank(candidates, candidate_keys, heard_list(), words_only, verdict);
  }
  // A word counts as a sound word when the search knows descriptor terms for it. One such word is
  // enough to make listening worthwhile.
  const bool sound_words = std::any_of(query.words.begin(), query.words.end(),
                                       [](const std::string& w) { return !search::terms(w).empty(); });
  std::uint64_t budget = sound_words || !query.ranges.empty() || query.similar_to ? 4 : 0;
  // An explicit "listen" replaces the default of 4 or 0 and is capped at 8: 20 becomes 8, and 0
  // turns listening off.
  if (const auto listen = hear_count(args, "listen")) budget = std::min<std::uint64_t>(*listen, 8);

  // Called without the store's lock, because it takes that lock itself in short stretches and
  // renders between them.
  const std::size_t listened_now = budget > 0 ? listen_to_best(engine, cat, candidates, first, budget) : 0;

  std::lock_guard lock(cat.store->mutex());
  // Asked again rather than reused, so that the presets heard a moment ago are included.
  const std::vector<std::optional<descriptors::Desc>> heard = heard_list();
  const bool whole = !query.ranges.empty() || query.similar_to;
  // Nothing heard and nothing but words: the first ranking is the final one.
  const std::vector<std::pair<std::size_t, float>> ranked =
      whole || listened_now > 0
          ? search::rank(candidates, candidate_keys, heard, whole ? query : words_only, verdict)
          : first;
  // 20 results unless told otherwise, and at least one: a limit of 0 or below becomes 1.
  const std::uint64_t limit = std::max<std::uint64_t>(hear_count(args, "limit").value_or(20), 1);
  const Json results = search_results(ranked, limit, candidates, cat);
  // "count" is the number of matches before the limit is applied, so it can be larger than the
  // number of results returned.
  Json out{
      {"count", ranked.size()},
      {"results", results},
      {"searched", candidates.size()},
      {"listened_to", std::count_if(heard.begin(), heard.end(), [](const auto& h) { return h.has_value(); })},
      {"listened_now", listened_now}};
  if (ranked.empty() && chosen)
    out["note"] = "nothing found in " + chosen->name +
                  "'s known presets: preset_find_in_plugin looks in its own browser";
  return out;
}

}  // namespace presets::cmds
