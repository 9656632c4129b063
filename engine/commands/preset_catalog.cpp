/*
 * Merges the presets known from several places into one catalogue and turns its entries into JSON
 * rows. Files found on disk stay in a shared vector; stored program lists, snapshots and names
 * read from plugin browsers become entries in the catalogue's own vector. index() then lays one
 * pointer list over both, with search keys in the same order, and lookups and result rows work on
 * that list. The pointers hold only while both vectors stay unchanged.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/programs.h"
#include "engine/presets/discovery.h"
#include "engine/presets/ids.h"
#include "engine/presets/store.h"
#include "engine/util/unicode.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;

std::string catalog_joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Kinds are compared whole, so a longer kind such as "raw:abc" does not match "raw" and gets the
// general label "preset".
std::string_view source_label(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> k_labels[] = {
      {"program", "program"},       {"browser", "plugin browser"}, {"nksf", "NKS"},
      {"vstpreset", "VST3 preset"}, {"aupreset", "AU preset"},     {"snapshot", "snapshot"},
      {"fxp", "VST2 preset"},       {"fxb", "VST2 preset"},        {"raw", "preset file"},
  };
  for (const auto& [k, label] : k_labels) {
    if (k == kind) return label;
  }
  return "preset";
}

PresetRef program_entries(std::string_view uid, std::string_view plugin, bool instrument, std::uint64_t index,
                          std::string_view name) {
  PresetRef r;
  // The name is settled before the id, because the id includes it: a blank name at index 0 becomes
  // "Program 1", and that text goes into the id too.
  r.name = std::string(util::unicode_trim(name));
  if (r.name.empty()) r.name = "Program " + std::to_string(index + 1);
  r.program = index;
  r.id = short_id(uid, "#program:" + std::to_string(index) + ":" + r.name);
  r.uid = std::string(uid);
  r.plugin = std::string(plugin);
  r.source = "program";
  r.kind = "program";
  r.instrument = instrument;
  return r;
}

// Tells a real program list from filler. It needs at least two names, at least two different ones,
// and no name filling more than half the list: two "Init" among four names pass (2 * 2 <= 4),
// three do not (6 > 4).
bool programs_look_real(const std::vector<std::string>& names) {
  if (names.size() < 2) return false;
  std::map<std::string_view, std::size_t> counts;
  std::size_t most = 0;
  for (const std::string& n : names) most = std::max(most, ++counts[util::unicode_trim(n)]);
  return counts.size() > 1 && most * 2 <= names.size();
}

Catalogue gather_presets(engine::Engine& engine, bool refresh) {
  const Shared shared = shared_of(engine);
  Catalogue out;
  out.plugins = installed(engine);
  out.store = shared.preset_store;
  std::vector<std::string> extra;
  {
    // The extra folders are copied out so the store's lock is released before the file list's lock
    // is taken.
    std::lock_guard lock(shared.preset_store->mutex());
    extra = shared.preset_store->index.roots;
  }
  {
    std::lock_guard lock(shared.preset_files->mutex());
    out.files = roots(*shared.preset_files, extra, out.plugins, refresh);
    // Cached keys belong to the cached list by position, so they are reused only when roots()
    // returned that very list; otherwise index() builds new ones.
    if (out.files == shared.preset_files->entries) out.file_keys = shared.preset_files->keys;
  }
  std::lock_guard lock(shared.preset_store->mutex());
  const store::Index& index = shared.preset_store->index;
  for (const auto& [uid, rec] : index.plugins) {
    if (!programs_look_real(rec.programs)) continue;
    for (std::size_t i = 0; i < rec.programs.size(); ++i)
      out.own.push_back(program_entries(uid, rec.name, rec.instrument, i, rec.programs[i]));
  }
  for (const store::Snapshot& s : index.snapshots) {
    PresetRef r;
    r.id = s.id;
    r.uid = s.uid;
    r.plugin = s.plugin;
    r.name = s.name;
    r.source = s.source.value_or("snapshot");
    r.kind = r.source;
    // A snapshot with a recorded source keeps its bank as its folder; one without is the user's
    // own and goes under "My Snapshots".
    r.folder = s.source ? s.bank : std::vector<std::string>{"My Snapshots"};
    r.instrument = s.instrument;
    out.own.push_back(std::move(r));
  }
  for (const auto& [uid, browsed] : index.browsed) {
    bool instrument = false;
    for (const PluginEntry& p : out.plugins) {
      if (p.uid == uid) {
        instrument = p.instrument;
        break;
      }
    }
    for (const browse::Named& n : browsed.names) {
      PresetRef r;
      r.id = short_id(uid, "#browser:" + browse::key_of(n.name));
      // A browser name already kept as a snapshot under the same id is left out here, so it is
      // listed once.
      const bool kept = std::any_of(index.snapshots.begin(), index.snapshots.end(),
                                    [&](const store::Snapshot& s) { return s.id == r.id; });
      if (kept) continue;
      r.uid = uid;
      r.plugin = browsed.plugin;
      r.name = n.name;
      r.source = "browser";
      r.kind = "browser";
      r.folder = n.extras;
      r.instrument = instrument;
      out.own.push_back(std::move(r));
    }
  }
  // This has to come after the last push_back: a growing `own` would move its elements and leave
  // the pointers dangling.
  out.index();
  return out;
}

// Puts files first and own entries second in both lists, so keys[i] describes entries[i]. Missing
// file keys, or keys whose count differs from the files, are rebuilt. Call it again whenever
// `files` or `own` changes.
void Catalogue::index() {
  entries.clear();
  keys.clear();
  entries.reserve((files ? files->size() : 0) + own.size());
  keys.reserve(entries.capacity());
  if (files) {
    if (!file_keys || file_keys->keys().size() != files->size())
      file_keys = std::make_shared<const search::KeyIndex>(*files);
    for (const PresetRef& e : *files) entries.push_back(&e);
    for (const search::Keys& k : file_keys->keys()) keys.push_back(&k);
  }
  own_keys = std::make_unique<const search::KeyIndex>(own);
  for (const PresetRef& e : own) entries.push_back(&e);
  for (const search::Keys& k : own_keys->keys()) keys.push_back(&k);
}

// An exact id anywhere in the list wins over a name. Names are compared in lower case, and the
// first of several equal names is returned.
util::Result<PresetRef> find_preset(std::span<const PresetRef* const> entries, std::string_view id) {
  for (const PresetRef* e : entries) {
    if (e->id == id) return *e;
  }
  const std::string low = util::unicode_lower(id);
  for (const PresetRef* e : entries) {
    if (util::unicode_lower(e->name) == low) return *e;
  }
  return util::fail("no preset '" + std::string(id) + "' — preset_list / preset_search give ids");
}

// Asks the running plugin for its programs and records them in the store, so gather_presets can
// list them later without the plugin running. The result is empty when the plugin is not running,
// not installed, or has no convincing program list.
std::vector<PresetRef> live_entries(engine::Engine& engine, const model::Plugin& device) {
  std::shared_ptr<engine::ExtPlugin> running;
  {
    const engine::ReadGuard state = engine.read_state();
    if (const auto it = state->ext.find(device.id); it != state->ext.end()) running = it->second;
  }
  std::optional<PluginEntry> plugin;
  for (PluginEntry& p : installed(engine)) {
    if (p.uid == device.type) {
      plugin = std::move(p);
      break;
    }
  }
  const std::shared_ptr<engine::ExtProgramList> list = engine::programs_of(running);
  if (!running || !plugin || !list) return {};
  auto programs = list->programs();
  if (!programs || !programs_look_real(programs->names)) return {};
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  std::lock_guard lock(store->mutex());
  store::PluginRec& rec = store->plugin_rec(plugin->uid, plugin->name, plugin->version, plugin->instrument);
  // The store is written only when the names changed, so repeated listing costs no save.
  if (rec.programs != programs->names) {
    rec.programs = programs->names;
    store->save();
  }
  std::vector<PresetRef> out;
  for (std::size_t i = 0; i < programs->names.size(); ++i)
    out.push_back(program_entries(plugin->uid, plugin->name, plugin->instrument, i, programs->names[i]));
  return out;
}

// `verified` has three states: true, false, and null for a kind not yet checked or a plugin that
// was not found. The function reads the store's index without locking it, so that is up to the
// caller.
Json entry_json(const PresetRef& e, const store::Store& store, const PluginEntry* plugin) {
  Json j = Json::object();
  j["id"] = e.id;
  j["name"] = e.name;
  j["plugin"] = e.plugin;
  j["source"] = e.source;
  if (e.kind == "browser" || e.kind == "snapshot") {
    j["verified"] = true;
  } else if (plugin != nullptr) {
    const std::optional<bool> v = store.check_of(plugin->uid, plugin->version, e.kind);
    j["verified"] = v ? Json(*v) : Json();
  } else {
    j["verified"] = nullptr;
  }
  if (!e.folder.empty()) j["folder"] = catalog_joined(e.folder, " / ");
  if (!e.tags.empty()) j["tags"] = e.tags;
  if (e.kind.size() >= 4 && e.kind.rfind("raw:", 0) == 0) {
    // Repeated prefixes are all removed: "raw:raw:abc" gives "abc".
    std::string_view k = e.kind;
    while (k.substr(0, 4) == "raw:") k.remove_prefix(4);
    j["file_type"] = k;
  }
  if (const auto h = store.index.heard.find(e.id); h != store.index.heard.end())
    j["sounds"] = catalog_joined(descriptors::words(h->second.desc, e.instrument), ", ");
  return j;
}

// The first number of each ranked pair is a position in `entries`, so the span must be the one the
// ranking was made from.
Json search_results(const std::vector<std::pair<std::size_t, float>>& ranked, std::uint64_t limit,
                    std::span<const PresetRef* const> entries, const Catalogue& cat) {
  Json results = Json::array();
  for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) {
    const PresetRef& e = *entries[ranked[i].first];
    const PluginEntry* plugin = nullptr;
    for (const PluginEntry& p : cat.plugins) {
      if (p.uid == e.uid) {
        plugin = &p;
        break;
      }
    }
    Json j = entry_json(e, *cat.store, plugin);
    // Rounds to two decimals, so 0.876 becomes 0.88. JSON has no NaN or infinity, so such a score
    // is sent as null.
    const float score = std::round(ranked[i].second * 100.0F) / 100.0F;
    j["score"] = std::isfinite(score) ? Json(static_cast<double>(score)) : Json();
    j["instrument"] = e.instrument;
    results.push_back(std::move(j));
  }
  return results;
}

}  // namespace presets::cmds
