#include "engine/commands/preset_cmds.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/catalog/args.h"
#include "engine/commands/plugdrive_driven.h"
#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_indexer.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/programs.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/platform/temp_file.h"
#include "engine/plugdrive/drive.h"
#include "engine/presets/discovery.h"
#include "engine/presets/ids.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/store.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"

namespace commands::presets {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;
using commands::CmdResult;
using commands::error;

namespace fs = std::filesystem;

// Exported recipe files say what they are, so an export replaces only a file of its own kind.
constexpr const char* k_recipe_kind = "tembrix-browse-recipes";
// Recipe files are small; anything larger is not one.
constexpr std::uintmax_t k_recipe_file_max = 4U << 20;

std::optional<std::string_view> cmd_view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

CmdResult cmd_folders(engine::Engine& engine, const Json& args) {
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  if (args.is_object() && args.contains("folders") && args["folders"].is_array()) {
    std::vector<std::string> list;
    for (const Json& e : args["folders"]) {
      if (!e.is_string()) continue;
      const std::string sent = e.get<std::string>();
      const util::Result<std::string> place = engine::command_path(sent);
      if (!place) return error(place.error());
      const std::string& path = *place;
      std::error_code ec;
      if (!fs::is_directory(path, ec)) return error("'" + sent + "' is not a folder");
      if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    }
    std::lock_guard lock(store->mutex());
    store->index.roots = std::move(list);
    store->save();
  }
  Json folders;
  {
    std::lock_guard lock(store->mutex());
    folders = store->index.roots;
  }
  Json standard = Json::array();
  for (const Root& r : user_folders()) standard.push_back(util::mended_utf8(r.folder.native()));
  return Json{{"folders", folders}, {"standard", standard}};
}

CmdResult cmd_snapshot(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> track = commands::arg_str(args, "track", commands::Blank::absent);
  if (!track) return error("missing 'track'");
  const std::optional<std::string> plugin = commands::arg_str(args, "plugin", commands::Blank::absent);
  model::Plugin device;
  std::shared_ptr<engine::ExtPlugin> running;
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard state = engine.read_state();
    auto found = track_plugin(*state, *track, cmd_view(plugin));
    if (!found) return error(found.error());
    device = std::move(found->second);
    if (const auto it = state->ext.find(device.id); it != state->ext.end()) running = it->second;
    host = state->plugin_host;
  }
  if (!running) return error("'" + device.name + "' is not running");
  bool instrument = false;
  if (const auto lab = engine::preset_host_of(host.get())) {
    for (const host::PluginInfo& p : lab->plugins()) {
      if (p.uid == device.type) {
        instrument = p.is_instrument;
        break;
      }
    }
  }
  const Shared shared = shared_of(engine);
  std::optional<std::string> current;
  {
    std::lock_guard lock(shared.current->mutex);
    if (const auto it = shared.current->by_device.find(device.id); it != shared.current->by_device.end())
      current = it->second;
  }
  const std::vector<std::uint8_t> state = running->get_state();
  if (state.empty()) return error("'" + device.name + "' did not hand over its settings");
  std::string name;
  if (const auto given = commands::arg_str(args, "name", commands::Blank::absent)) {
    name = *given;
  } else {
    if (const auto list = engine::programs_of(running)) {
      if (auto programs = list->programs();
          programs && programs->current >= 0 &&
          static_cast<std::size_t>(programs->current) < programs->names.size()) {
        const std::string& n = programs->names[static_cast<std::size_t>(programs->current)];
        if (!util::unicode_trim(n).empty()) name = n;
      }
    }
    if (name.empty() && current) {
      std::lock_guard lock(shared.store->mutex());
      for (const store::Snapshot& s : shared.store->index.snapshots) {
        if (s.id == *current) name = s.name + " (edited)";
      }
    }
    if (name.empty()) name = device.name + " snapshot";
  }
  store::Snapshot snap;
  snap.id = short_id(device.type, "#snap:" + name + ":" + std::to_string(unix_now()));
  snap.at = unix_now();
  snap.uid = device.type;
  snap.plugin = device.name;
  snap.name = name;
  snap.instrument = instrument;
  {
    std::lock_guard lock(shared.store->mutex());
    if (auto saved = shared.store->save_snapshot(snap, state); !saved) return error(saved.error());
  }
  {
    std::lock_guard lock(shared.current->mutex);
    shared.current->by_device[device.id] = snap.id;
  }
  return Json{{"saved", name}, {"id", snap.id}, {"plugin", device.name}, {"bytes", state.size()}};
}

CmdResult cmd_snapshot_delete(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> id = commands::arg_str(args, "id", commands::Blank::absent);
  if (!id) return error("missing 'id'");
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  std::lock_guard lock(store->mutex());
  if (!store->delete_snapshot(*id)) return error("no snapshot '" + *id + "'");
  return Json{{"deleted", *id}};
}

}  // namespace

browse::Recipe recipe_for(store::Store& store, const PluginEntry& plugin) {
  std::lock_guard lock(store.mutex());
  if (const auto it = store.index.recipes.find(plugin.uid); it != store.index.recipes.end()) {
    if (it->second.version == plugin.version || it->second.source == "imported") return it->second;
  }
  browse::Recipe r;
  r.plugin = plugin.name;
  r.version = plugin.version;
  r.source = "locator";
  return r;
}

void keep_recipe(store::Store& store, const PluginEntry& plugin, browse::Recipe recipe) {
  std::lock_guard lock(store.mutex());
  recipe.plugin = plugin.name;
  recipe.version = plugin.version;
  recipe.at = unix_now();
  store.index.recipes.insert_or_assign(plugin.uid, std::move(recipe));
  store.save();
}

namespace {

// The plugin a recipe command means: by `plugin`, else the running plugin of `track`.
struct RecipeTarget {
  std::optional<PluginEntry> plugin;  // the installed entry
  std::string uid;
};

util::Result<std::optional<RecipeTarget>> recipe_target(engine::Engine& engine, const Json& args) {
  const std::vector<PluginEntry> plugins = installed(engine);
  if (const auto name = commands::arg_str(args, "plugin", commands::Blank::absent)) {
    auto found = find_installed(plugins, *name);
    if (!found) return util::fail("no installed plugin '" + *name + "'");
    const std::string uid = found->uid;
    return std::optional<RecipeTarget>(RecipeTarget{std::move(found), uid});
  }
  if (const auto track = commands::arg_str(args, "track", commands::Blank::absent)) {
    auto driven = ::plugdrive::on_track(engine, *track, std::nullopt);
    if (!driven) return util::fail(driven.error());
    RecipeTarget t{std::nullopt, driven->record.type};
    for (const PluginEntry& p : plugins) {
      if (p.uid == t.uid) t.plugin = p;
    }
    return std::optional<RecipeTarget>(std::move(t));
  }
  return std::optional<RecipeTarget>();
}

CmdResult cmd_recipe_get(engine::Engine& engine, const Json& args) {
  auto target = recipe_target(engine, args);
  if (!target) return error(target.error());
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  std::lock_guard lock(store->mutex());
  if (!*target) {
    Json list = Json::array();
    for (const auto& [uid, r] : store->index.recipes)
      list.push_back({{"plugin", r.plugin}, {"version", r.version}, {"source", r.source}});
    return Json{{"recipes", list}};
  }
  const std::string& uid = (*target)->uid;
  const auto r = store->index.recipes.find(uid);
  const auto b = store->index.browsed.find(uid);
  return Json{{"recipe", r != store->index.recipes.end() ? browse::recipe_json(r->second) : Json()},
              {"names_read", b != store->index.browsed.end() ? Json(b->second.names.size()) : Json()}};
}

std::optional<browse::Pt> recipe_point(const Json& args, const char* key) {
  if (!args.contains(key)) return std::nullopt;
  const auto p = ::plugdrive::point(args[key]);
  if (!p) return std::nullopt;
  return browse::Pt{std::clamp(static_cast<float>(p->x), 0.0F, 1.0F),
                    std::clamp(static_cast<float>(p->y), 0.0F, 1.0F)};
}

CmdResult cmd_recipe_set(engine::Engine& engine, const Json& args) {
  auto target = recipe_target(engine, args);
  if (!target) return error(target.error());
  if (!*target) return error("say which plugin (`plugin` or `track`)");
  if (!(*target)->plugin) return error("that plugin is not in the plugin list");
  const PluginEntry plugin = *(*target)->plugin;
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  browse::Recipe r = recipe_for(*store, plugin);
  if (auto p = recipe_point(args, "open")) r.open = p;
  if (auto p = recipe_point(args, "search")) r.search = p;
  if (auto p = recipe_point(args, "next")) r.next = p;
  if (auto p = recipe_point(args, "prev")) r.prev = p;
  if (args.contains("list")) {
    const Json& l = args["list"];
    if (!l.is_object() || !l.contains("x") || !l["x"].is_number()) return error("list needs x, y, w, h");
    float v[4] = {};
    const char* keys[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
      if (!l.contains(keys[i]) || !l[keys[i]].is_number()) return error(std::string("list needs ") + keys[i]);
      v[i] = std::clamp(static_cast<float>(l[keys[i]].get<double>()), 0.0F, 1.0F);
    }
    r.list = browse::Rect{v[0], v[1], v[2], v[3]};
  }
  if (args.contains("double_click") && args["double_click"].is_boolean())
    r.double_click = args["double_click"].get<bool>();
  r.source = "assistant";
  keep_recipe(*store, plugin, r);
  {
    std::lock_guard lock(store->mutex());
    if (const auto b = store->index.browsed.find(plugin.uid); b != store->index.browsed.end()) {
      store->index.browsed.erase(b);
      store->save();
    }
  }
  return Json{{"saved", browse::recipe_json(r)}};
}

// Whether an existing file at `path` is one this command wrote: an export document.
bool recipe_file_is_ours(const fs::path& path) {
  const util::Result<std::string> text = platform::read_regular_file(path, k_recipe_file_max);
  if (!text) return false;
  const Json doc = util::read_json(*text);
  return doc.is_object() && doc.value("kind", Json()) == Json(k_recipe_kind);
}

CmdResult cmd_recipe_export(engine::Engine& engine, const Json& args) {
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  const std::optional<std::string> filter = commands::arg_str(args, "plugin", commands::Blank::absent);
  const std::string want = filter ? util::unicode_lower(*filter) : std::string();
  std::lock_guard lock(store->mutex());
  Json list = Json::array();
  for (const auto& [uid, r] : store->index.recipes) {
    if (util::unicode_lower(r.plugin).find(want) == std::string::npos) continue;
    list.push_back({{"uid", uid}, {"recipe", browse::recipe_json(r)}});
  }
  Json doc{{"kind", k_recipe_kind}, {"version", 1}, {"recipes", list}};
  const std::optional<std::string> path_arg = commands::arg_str(args, "path", commands::Blank::absent);
  if (!path_arg) return doc;
  const util::Result<std::string> place = engine::command_path(*path_arg);
  if (!place) return error(place.error());
  const std::string& path = *place;
  std::error_code ec;
  const bool replace = args.is_object() && args.value("replace", Json()) == Json(true);
  if (fs::exists(fs::symlink_status(path, ec)) && !replace && !recipe_file_is_ours(path))
    return error(path + " already exists and is not a recipe file; give `replace` true to write over it");
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const fs::path part = fs::path(path).concat(".part");
  if (util::Status written = platform::write_temporary(part, doc.dump(2)); !written.ok())
    return error("cannot write " + path + ": " + written.error());
  fs::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return error("cannot write " + path + ": " + ec.message());
  }
  return Json{{"written", path}, {"count", list.size()}};
}

// The JSON document of a recipe file. The file's text is never quoted back: a path may name
// any file the program can read.
util::Result<Json> recipe_file(const std::string& path) {
  if (!util::ascii_equal_ci(fs::path(path).extension().string(), ".json"))
    return util::fail(path + " is not a recipe file (recipe files are .json files)");
  if (util::Status readable = platform::regular_file(path); !readable.ok())
    return util::fail("cannot read " + path + ": " + readable.error());
  std::error_code ec;
  if (fs::file_size(path, ec) > k_recipe_file_max)
    return util::fail(path + " is too large for a recipe file");
  const util::Result<std::string> read = platform::read_regular_file(path, k_recipe_file_max);
  if (!read) return util::fail("cannot read " + path + ": " + read.error());
  const std::string& text = *read;
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail(path + " is not a recipe file (it is " + util::json_depth_error() + ")");
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return util::fail(path + " is not a recipe file (it is not JSON)");
  return doc;
}

bool recipe_point_inside(const std::optional<browse::Pt>& p) {
  return !p || (p->x >= 0.0F && p->x <= 1.0F && p->y >= 0.0F && p->y <= 1.0F);
}

CmdResult cmd_recipe_import(engine::Engine& engine, const Json& args) {
  Json doc;
  if (const auto path = commands::arg_str(args, "path", commands::Blank::absent)) {
    const util::Result<std::string> place = engine::command_path(*path);
    if (!place) return error(place.error());
    auto read = recipe_file(*place);
    if (!read) return error(read.error());
    doc = std::move(*read);
  } else if (args.is_object() && args.contains("recipes")) {
    doc = Json{{"recipes", args["recipes"]}};
  } else {
    return error("give `path` (a file from preset_recipe_export) or `recipes`");
  }
  if (!doc.is_object() || !doc.contains("recipes") || !doc["recipes"].is_array())
    return error("no recipes in it");
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  std::lock_guard lock(store->mutex());
  std::size_t count = 0;
  for (const Json& e : doc["recipes"]) {
    if (!e.is_object() || !e.contains("uid") || !e["uid"].is_string() || !e.contains("recipe")) continue;
    auto r = browse::recipe_from_json(e["recipe"]);
    if (!r) continue;
    r->source = "imported";
    r->at = unix_now();
    if (!recipe_point_inside(r->open) || !recipe_point_inside(r->search) || !recipe_point_inside(r->next) ||
        !recipe_point_inside(r->prev))
      continue;
    store->index.recipes.insert_or_assign(e["uid"].get<std::string>(), std::move(*r));
    ++count;
  }
  store->save();
  return Json{{"imported", count}};
}

// Shows a track plugin's own window for the user to pick a sound in; drives nothing itself.
CmdResult cmd_pick_in_plugin(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> track = commands::arg_str(args, "track", commands::Blank::absent);
  if (!track) return error("missing 'track'");
  const std::optional<std::string> plugin = commands::arg_str(args, "plugin", commands::Blank::absent);
  model::Plugin device;
  std::shared_ptr<engine::ExtPlugin> running;
  {
    const engine::ReadGuard state = engine.read_state();
    auto found = track_plugin(*state, *track, cmd_view(plugin));
    if (!found) return error(found.error());
    device = std::move(found->second);
    if (const auto it = state->ext.find(device.id); it != state->ext.end()) running = it->second;
  }
  if (!running) return error("'" + device.name + "' is not running");
  running->show_editor(device.name);
  const std::optional<std::string> what = commands::arg_str(args, "what", commands::Blank::absent);
  return Json{
      {"open", device.name},
      {"plugin_id", device.id},
      {"say",
       device.name + " is open. Pick" + (what ? " " + *what : std::string(" the sound you want")) +
           " in its own browser, play a few notes to check it, and tell me when you have it; I'll save "
           "it so you can come back to it."},
      {"then", "preset_snapshot with this track (and a name) once the user confirms"}};
}

CmdResult cmd_index_start(engine::Engine& engine, const Json& args) {
  if (!preset_host(engine)) return error("plugin hosting is not available in this build");
  const std::vector<PluginEntry> plugins = installed(engine);
  const Shared shared = shared_of(engine);
  std::vector<std::string> filter;
  if (args.is_object() && args.contains("plugins") && args["plugins"].is_array()) {
    std::shared_ptr<const std::vector<PresetRef>> known;
    {
      std::lock_guard lock(shared.files->mutex());
      known = shared.files->entries;
    }
    const std::vector<PresetRef> on_disk = known ? *known : std::vector<PresetRef>{};
    for (const Json& e : args["plugins"]) {
      if (!e.is_string()) continue;
      const std::string text = e.get<std::string>();
      const auto found = find_installed(plugins, text);
      if (!found) return error("no installed plugin '" + text + "'");
      filter.push_back(found->uid);
      if (text != found->name && text.find('|') != std::string::npos) continue;
      // Asking by name also indexes the Audio Unit build when its preset files are known.
      for (const PluginEntry& p : plugins) {
        if (p.uid == found->uid || p.format != "AU" ||
            util::unicode_lower(p.name) != util::unicode_lower(found->name))
          continue;
        if (std::any_of(on_disk.begin(), on_disk.end(), [&](const PresetRef& r) { return r.uid == p.uid; }))
          filter.push_back(p.uid);
      }
    }
  }
  const bool retry = args.is_object() && args.value("retry", Json()) == Json(true);
  const std::size_t count = filter.size();
  if (auto started = shared.indexer->start(engine, std::move(filter), retry); !started)
    return error(started.error());
  return Json{
      {"started", true},
      {"plugins", count == 0 ? Json("all installed") : Json(count)},
      {"note",
       "it checks which kinds of preset reach each plugin (a few presets per kind); presets are listened to "
       "only when a search needs them. preset_index_status follows it; it pauses while the transport runs"}};
}

CmdResult cmd_index_stop(engine::Engine& engine, const Json&) {
  return Json{{"stopping", shared_of(engine).indexer->request_stop()}};
}

CmdResult cmd_index_status(engine::Engine& engine, const Json&) {
  const Shared shared = shared_of(engine);
  Json out = shared.indexer->status();
  std::lock_guard lock(shared.store->mutex());
  Json working = Json::array();
  Json skipped = Json::array();
  for (const auto& [uid, rec] : shared.store->index.plugins) {
    Json kinds = Json::array();
    for (const auto& [kind, check] : rec.formats) {
      if (check.ok) kinds.push_back(kind);
    }
    if (!kinds.empty()) working.push_back({{"plugin", rec.name}, {"working", kinds}});
    if (rec.skipped) skipped.push_back({{"plugin", rec.name}, {"reason", *rec.skipped}});
  }
  out["indexed_presets"] = shared.store->index.heard.size();
  out["plugins_with_working_presets"] = working;
  out["plugins_skipped"] = skipped;
  return out;
}

}  // namespace

::commands::CommandList command_list() {
  using ::commands::call;
  static constexpr ::commands::Route k_routes[] = {
      {"preset_list", &call<&list>},
      {"preset_search", &call<&search_presets>},
      {"preset_load", &call<&load>},
      {"preset_preview", &call<&preview>},
      {"preset_snapshot", &call<&cmd_snapshot>},
      {"preset_snapshot_delete", &call<&cmd_snapshot_delete>},
      {"preset_pick_in_plugin", &call<&cmd_pick_in_plugin>},
      {"preset_browse_read", &call<&browse_read_cmd>},
      {"preset_recipe_learn", &call<&recipe_learn_cmd>},
      {"preset_find_in_plugin", &call<&find_cmd>},
      {"preset_index_start", &call<&cmd_index_start>},
      {"preset_index_stop", &call<&cmd_index_stop>},
      {"preset_index_status", &call<&cmd_index_status>},
      {"preset_recipe_get", &call<&cmd_recipe_get>},
      {"preset_recipe_set", &call<&cmd_recipe_set>},
      {"preset_recipe_export", &call<&cmd_recipe_export>},
      {"preset_recipe_import", &call<&cmd_recipe_import>},
      {"preset_folders", &call<&cmd_folders>},
  };
  // Only the commands this build answers are served.
  ::commands::CommandList out;
  for (commands::CmdSpec& spec : specs()) {
    for (const ::commands::Route& r : k_routes) {
      if (r.name == spec.name) out.push_back(::commands::Command{std::move(spec), r.handler});
    }
  }
  return out;
}

}  // namespace commands::presets
