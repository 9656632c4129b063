/*
 * Answers a preset listing in one of two shapes: per-plugin counts when neither a track nor a
 * plugin is named, otherwise the entries of one plugin filtered by words and source. `list` first
 * settles on a plugin uid, either from the device on the named track or from the installed
 * plugins, and then gathers the catalogue and matches against it. Engine state is read under its
 * own guard, which is released before the catalogue is gathered. The store mutex is taken
 * afterwards and held while index records and entries are turned into JSON.
 */
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/presets/search.h"
#include "engine/presets/store.h"
#include "engine/util/unicode.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t k_list_default_limit = 200;

// A missing or non-numeric limit gives 200, while a numeric one is cut to a whole number of at
// least 1: 2.7 gives 2, and -5 becomes 0 and then 1.
std::uint64_t list_limit(const Json& args) {
  if (!args.is_object()) return k_list_default_limit;
  const auto it = args.find("limit");
  if (it == args.end() || !it->is_number()) return k_list_default_limit;
  const double v = it->get<double>();
  // Casting NaN, a negative or a too large double to an unsigned integer is undefined, so those
  // cases are split off first. NaN needs its own test because `v <= 0` is false for it. The 1.8e19
  // bound lies just under 2^64 (about 1.845e19), so what reaches the cast fits.
  const std::uint64_t n = std::isnan(v) || v <= 0 ? 0
                          : v >= 1.8e19           ? UINT64_MAX
                                                  : static_cast<std::uint64_t>(v);
  return std::max<std::uint64_t>(n, 1);
}

const PluginEntry* list_installed_of(const std::vector<PluginEntry>& plugins, std::string_view uid) {
  for (const PluginEntry& p : plugins) {
    if (p.uid == uid) return &p;
  }
  return nullptr;
}

// The store's record of the installed plugin, when it was made for the installed version.
const store::PluginRec* list_record(const store::Store& store, const PluginEntry* plugin) {
  // Null is accepted so that the result of list_installed_of can be passed straight in.
  if (plugin == nullptr) return nullptr;
  const auto it = store.index.plugins.find(plugin->uid);
  if (it == store.index.plugins.end() || it->second.version != plugin->version) return nullptr;
  // This points into the store's index, so both callers take the store mutex first and keep it
  // while they use the record.
  return &it->second;
}

Json list_overview(const Catalogue& cat) {
  struct Counts {
    std::string plugin;
    std::map<std::string, std::uint64_t> by_source;
  };
  std::map<std::string, Counts> per_uid;
  for (const PresetRef* e : cat.entries) {
    Counts& c = per_uid[e->uid];
    // Only the first entry of a uid sets the name; the next line fills by_source, which closes
    // this branch for later entries.
    if (c.by_source.empty() && c.plugin.empty()) c.plugin = e->plugin;
    ++c.by_source[e->source];
  }
  std::lock_guard lock(cat.store->mutex());
  Json plugins = Json::array();
  for (const auto& [uid, c] : per_uid) {
    // A uid with presets but no installed plugin still gets a row: p is null, so verified_working
    // stays empty and instrument is JSON null.
    const PluginEntry* p = list_installed_of(cat.plugins, uid);
    Json working = Json::array();
    if (const store::PluginRec* rec = list_record(*cat.store, p)) {
      for (const auto& [kind, check] : rec->formats) {
        if (check.ok) working.push_back(kind);
      }
    }
    Json presets = Json::object();
    for (const auto& [source, n] : c.by_source) presets[source] = n;
    plugins.push_back({{"plugin", c.plugin},
                       {"uid", uid},
                       {"presets", presets},
                       {"verified_working", working},
                       {"instrument", p != nullptr ? Json(p->instrument) : Json()}});
  }
  return Json{
      {"plugins", plugins}, {"count", cat.entries.size()}, {"indexed", cat.store->index.heard.size()}};
}

}  // namespace

commands::CmdResult list(engine::Engine& engine, const Json& args) {
  const std::uint64_t limit = list_limit(args);
  const std::optional<std::string> query = opt_text(args, "query");
  const std::vector<std::string> words = query ? search::tokens(*query) : std::vector<std::string>{};
  const std::optional<std::string> source = opt_text(args, "source");
  const std::optional<std::string> track = opt_text(args, "track");
  const std::optional<std::string> plugin = opt_text(args, "plugin");
  // Only a JSON true counts, not 1 or "true". The is_object test comes first because value()
  // throws on other JSON types.
  const bool refresh = args.is_object() && args.value("refresh", Json()) == Json(true);

  std::string uid;
  std::optional<std::pair<std::string, std::string>> device;  // target, device id
  std::optional<std::string> current;
  if (track) {
    std::optional<model::Plugin> record;
    {
      // The guard covers just the lookup. The target, id and plugin record are taken out of it, so
      // live_entries runs without this guard held.
      const engine::ReadGuard state = engine.read_state();
      auto found =
          track_plugin(*state, *track, plugin ? std::optional<std::string_view>(*plugin) : std::nullopt);
      if (!found) return commands::error(found.error());
      device = std::pair{found->first, found->second.id};
      record = std::move(found->second);
    }
    uid = record->type;
    (void)live_entries(engine, *record);
    const std::shared_ptr<CurrentPresets> last = shared_of(engine).current_presets;
    std::lock_guard lock(last->mutex);
    if (const auto it = last->by_device.find(device->second); it != last->by_device.end())
      current = it->second;
  } else if (plugin) {
    const auto found = find_installed(installed(engine), *plugin);
    if (!found)
      return commands::error("no installed plugin '" + *plugin + "' (plugins_status says what is installed)");
    uid = found->uid;
  }

  const Catalogue cat = gather_presets(engine, refresh);
  // The query, source and limit arguments have no effect on this form of the reply.
  if (!track && !plugin) return list_overview(cat);

  const PluginEntry* installed_plugin = list_installed_of(cat.plugins, uid);
  std::vector<const PresetRef*> matches;
  // cat.keys runs parallel to cat.entries: the key at i is tested and the entry at i is kept.
  for (std::size_t i = 0; i < cat.entries.size(); ++i) {
    // A word has no spaces, so it is in the name, folders and tags together when it is in the
    // name or in the folders and tags.
    const search::Keys& k = *cat.keys[i];
    if (k.group->uid != uid || (source && k.group->source != *source)) continue;
    // Each word has to hit, but not in the same place: "warm" may be in the tags and "pad" in the
    // name. Without a query the word list is empty and all_of is true, so only uid and source
    // filter.
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return k.name.find(w) != std::string_view::npos || k.place.find(w) != std::string_view::npos;
    });
    if (all) matches.push_back(cat.entries[i]);
  }
  std::lock_guard lock(cat.store->mutex());
  Json sources = Json::object();
  for (const PresetRef* e : matches) sources[e->source] = sources.value(e->source, 0) + 1;
  Json checks = Json::object();
  Json out = Json::object();
  if (const store::PluginRec* rec = list_record(*cat.store, installed_plugin)) {
    for (const auto& [kind, check] : rec->formats)
      checks[kind] = {{"ok", check.ok}, {"detail", check.detail}};
    if (rec->skipped) out["skipped"] = *rec->skipped;
  }
  Json presets = Json::array();
  // The limit shortens only this array. With 450 matches and a limit of 200, `count` and `sources`
  // still cover 450.
  for (std::size_t i = 0; i < matches.size() && i < limit; ++i)
    presets.push_back(entry_json(*matches[i], *cat.store, installed_plugin));
  out["plugin"] = installed_plugin != nullptr ? installed_plugin->name : uid;
  out["uid"] = uid;
  out["count"] = matches.size();
  out["sources"] = sources;
  out["checks"] = checks;
  out["presets"] = presets;
  if (device) {
    out["track"] = device->first;
    out["plugin_id"] = device->second;
    if (current) out["current"] = *current;
  }
  if (matches.empty()) {
    out["note"] =
        "no presets found for this plugin: it may keep its sounds in its own browser. preset_pick_in_plugin "
        "opens its "
        "window so the user can pick one, and preset_snapshot keeps it";
  }
  return out;
}

}  // namespace presets::cmds
