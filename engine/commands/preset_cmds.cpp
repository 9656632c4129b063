/*
 * Implements the commands for preset folders, snapshots, browse recipes and the indexer, and
 * builds the command list, which also binds handlers for listing, searching, loading, previewing
 * and browser reading. Handlers take JSON arguments and answer with JSON or an error. Lasting
 * state sits in the shared store, which is read and changed under its mutex and saved before that
 * is released. What is needed from the engine state is copied out under a read guard, which ends
 * before the plugin is called. recipe_for and keep_recipe lock the store themselves, so they are
 * called without its mutex held.
 */
#include "engine/commands/preset_cmds.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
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

namespace presets::cmds {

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

// The view points into the caller's string, so the optional passed in must outlive every use of
// the result.
std::optional<std::string_view> cmd_view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// With a `folders` array this replaces the stored list, then answers with the list as it stands;
// without one it only answers. Every folder is checked before anything is stored, so one bad entry
// leaves the old list untouched. An empty array clears the list, and entries that are not strings
// are skipped.
CmdResult cmd_folders(engine::Engine& engine, const Json& args) {
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  if (args.is_object() && args.contains("folders") && args["folders"].is_array()) {
    std::vector<std::string> list;
    for (const Json& e : args["folders"]) {
      if (!e.is_string()) continue;
      const std::string sent = e.get<std::string>();
      const util::Result<std::string> place = engine::command_path(sent);
      if (!place) return error(place.error());
      const std::string& path = *place;
      std::error_code ec;
      // The message quotes the text as it was sent, not the resolved path, so the caller
      // recognises its own argument.
      if (!fs::is_directory(path, ec)) return error("'" + sent + "' is not a folder");
      // Duplicates are found on the resolved path, so two spellings that resolve to the same text
      // are stored once, at the place of the first.
      if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    }
    // The lock is taken only now, after the disk checks, and ends with this block; the reply below
    // takes it again for its own read.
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
  // A native path may hold bytes that are not valid UTF-8, and nlohmann::json throws on those when
  // the reply is dumped, so the text is mended first.
  for (const Root& r : user_folders()) standard.push_back(util::mended_utf8(r.folder.native()));
  return Json{{"folders", folders}, {"standard", standard}};
}

// Saves the running plugin's state under a name and makes that snapshot the device's current
// preset. The name is the first of these that is available: the `name` argument, the plugin's
// current program, the name of the snapshot last loaded with " (edited)" added, or the device name
// with " snapshot" added.
CmdResult cmd_snapshot(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> track = opt_text(args, "track");
  if (!track) return error("missing 'track'");
  const std::optional<std::string> plugin = opt_text(args, "plugin");
  model::Plugin device;
  std::shared_ptr<engine::ExtPlugin> running;
  std::shared_ptr<engine::PluginHost> host;
  {
    // Everything needed later is copied here. The shared pointers keep the plugin and its host
    // alive after the guard ends, so the calls into them below do not need it.
    const engine::ReadGuard state = engine.read_state();
    auto found = track_plugin(*state, *track, cmd_view(plugin));
    if (!found) return error(found.error());
    device = std::move(found->second);
    if (const auto it = state->ext.find(device.id); it != state->ext.end()) running = it->second;
    host = state->plugin_host;
  }
  if (!running) return error("'" + device.name + "' is not running");
  // This stays false when there is no preset host or when the host does not list the plugin's uid.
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
  // The id is copied out under its own lock, so this mutex and the store's are not held together
  // when the name is looked up further down.
  std::optional<std::string> current;
  {
    std::lock_guard lock(shared.current_presets->mutex);
    if (const auto it = shared.current_presets->by_device.find(device.id);
        it != shared.current_presets->by_device.end())
      current = it->second;
  }
  // An empty state counts as a failure, and it is tested before anything is stored, so no snapshot
  // without content is made and the current preset stays as it was.
  const std::vector<std::uint8_t> state = running->get_state();
  if (state.empty()) return error("'" + device.name + "' did not hand over its settings");
  std::string name;
  if (const auto given = opt_text(args, "name")) {
    name = *given;
  } else {
    if (const auto list = engine::programs_of(running)) {
      // The current index is signed and may lie outside the list. The test for a negative value
      // must come before the cast, since -1 as std::size_t would be a huge number.
      if (auto programs = list->programs();
          programs && programs->current >= 0 &&
          static_cast<std::size_t>(programs->current) < programs->names.size()) {
        const std::string& n = programs->names[static_cast<std::size_t>(programs->current)];
        // Trimming is only for the test: a name of nothing but spaces is passed over, while a
        // usable one is kept exactly as the plugin gave it.
        if (!util::unicode_trim(n).empty()) name = n;
      }
    }
    if (name.empty() && current) {
      // The current preset need not be a snapshot. If its id matches none, `name` stays empty and
      // the last fallback applies. A loaded "Warm Keys" gives "Warm Keys (edited)".
      std::lock_guard lock(shared.preset_store->mutex());
      for (const store::Snapshot& s : shared.preset_store->index.snapshots) {
        if (s.id == *current) name = s.name + " (edited)";
      }
    }
    if (name.empty()) name = device.name + " snapshot";
  }
  store::Snapshot snap;
  // The id names the same second as `at`: one reading of the clock for both.
  snap.at = unix_now();
  // Plugin type, name and second all go into the id, so the same name saved at a later second is
  // given a different id text and does not stand for the earlier snapshot.
  snap.id = short_id(device.type, "#snap:" + name + ":" + std::to_string(snap.at));
  snap.uid = device.type;
  snap.plugin = device.name;
  snap.name = name;
  snap.instrument = instrument;
  {
    std::lock_guard lock(shared.preset_store->mutex());
    // Saving comes before the current preset is updated, so after a failed save the device does
    // not point at a snapshot that was never stored.
    if (auto saved = shared.preset_store->save_snapshot(snap, state); !saved) return error(saved.error());
  }
  {
    std::lock_guard lock(shared.current_presets->mutex);
    shared.current_presets->by_device[device.id] = snap.id;
  }
  return Json{{"saved", name}, {"id", snap.id}, {"plugin", device.name}, {"bytes", state.size()}};
}

// Only the store is changed here. A device may still have the deleted id as its current preset;
// cmd_snapshot then finds no snapshot for it and uses its plain default name.
CmdResult cmd_snapshot_delete(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> id = opt_text(args, "id");
  if (!id) return error("missing 'id'");
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  std::lock_guard lock(store->mutex());
  if (!store->delete_snapshot(*id)) return error("no snapshot '" + *id + "'");
  return Json{{"deleted", *id}};
}

}  // namespace

// Returns a copy of the stored recipe, or a fresh one with no positions when none fits. The fresh
// one is not stored; an outdated recipe stays in the index until keep_recipe replaces it.
browse::Recipe recipe_for(store::Store& store, const PluginEntry& plugin) {
  std::lock_guard lock(store.mutex());
  if (const auto it = store.index.recipes.find(plugin.uid); it != store.index.recipes.end()) {
    // Window positions are tied to the plugin version they were found in, except for imported
    // ones. With 1.3 installed, a recipe set for 1.2 is passed over, while one imported for 1.2 is
    // still used.
    if (it->second.version == plugin.version || it->second.source == "imported") return it->second;
  }
  browse::Recipe r;
  r.plugin = plugin.name;
  r.version = plugin.version;
  r.source = "locator";
  return r;
}

// Stamps the recipe with the installed plugin's name, version and the current time, whatever it
// carried before, so the version test in recipe_for passes from then on. `source` is left as the
// caller set it. There is one recipe per uid, and an older one is replaced.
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
  // Set even when `plugin` is empty, which happens when a track's plugin is not in the installed
  // list. cmd_recipe_get manages with the uid alone; cmd_recipe_set needs the entry.
  std::string uid;
};

// Has three outcomes: an error when something was named but not found, an empty optional when
// neither argument was given, and otherwise a target. Callers must test both layers. When both
// arguments are present, `plugin` decides and `track` is not looked at.
util::Result<std::optional<RecipeTarget>> recipe_target(engine::Engine& engine, const Json& args) {
  const std::vector<PluginEntry> plugins = installed(engine);
  if (const auto name = opt_text(args, "plugin")) {
    auto found = find_installed(plugins, *name);
    if (!found) return util::fail("no installed plugin '" + *name + "'");
    // The uid is copied first because the braces below are evaluated from left to right: `found`
    // has been moved from by the time the second member is filled.
    const std::string uid = found->uid;
    return std::optional<RecipeTarget>(RecipeTarget{std::move(found), uid});
  }
  if (const auto track = opt_text(args, "track")) {
    auto driven = ::plugdrive::on_track(engine, *track, std::nullopt);
    if (!driven) return util::fail(driven.error());
    // Starts with the uid alone; the loop adds the installed entry if there is one, and its
    // absence is not an error at this point.
    RecipeTarget t{std::nullopt, driven->record.type};
    for (const PluginEntry& p : plugins) {
      if (p.uid == t.uid) t.plugin = p;
    }
    return std::optional<RecipeTarget>(std::move(t));
  }
  return std::optional<RecipeTarget>();
}

// With a target, answers with that plugin's recipe and the number of names read; with none, lists
// every stored recipe in short form. The target is resolved before the store is locked, so the
// mutex is not held while the track is looked up.
CmdResult cmd_recipe_get(engine::Engine& engine, const Json& args) {
  auto target = recipe_target(engine, args);
  if (!target) return error(target.error());
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  std::lock_guard lock(store->mutex());
  if (!*target) {
    Json list = Json::array();
    for (const auto& [uid, r] : store->index.recipes)
      list.push_back({{"plugin", r.plugin}, {"version", r.version}, {"source", r.source}});
    return Json{{"recipes", list}};
  }
  const std::string& uid = (*target)->uid;
  const auto r = store->index.recipes.find(uid);
  // The two lookups are independent, as names can be on record without a recipe and the other way
  // round. Null for `names_read` means there is no record of a reading, which differs from a
  // reading that found 0 names.
  const auto b = store->index.browsed.find(uid);
  return Json{{"recipe", r != store->index.recipes.end() ? browse::recipe_json(r->second) : Json()},
              {"names_read", b != store->index.browsed.end() ? Json(b->second.names.size()) : Json()}};
}

// Gives nothing both for a missing key and for a value that is not a point, and cmd_recipe_set
// then leaves the stored position alone. Coordinates are fractions of the window and are pulled
// into range: 1.2 becomes 1 and -0.1 becomes 0.
std::optional<browse::Pt> recipe_point(const Json& args, const char* key) {
  if (!args.contains(key)) return std::nullopt;
  const auto p = ::plugdrive::point(args[key]);
  if (!p) return std::nullopt;
  return browse::Pt{std::clamp(static_cast<float>(p->x), 0.0F, 1.0F),
                    std::clamp(static_cast<float>(p->y), 0.0F, 1.0F)};
}

// Changes the positions named in the arguments and keeps the others. All checks come before
// keep_recipe, so an error leaves the stored recipe and the names already read as they were.
CmdResult cmd_recipe_set(engine::Engine& engine, const Json& args) {
  auto target = recipe_target(engine, args);
  if (!target) return error(target.error());
  if (!*target) return error("say which plugin (`plugin` or `track`)");
  if (!(*target)->plugin) return error("that plugin is not in the plugin list");
  const PluginEntry plugin = *(*target)->plugin;
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  // Starting from the stored recipe is what lets a caller send only `next` without losing the list
  // or search position. After a plugin update it starts empty instead, unless the recipe was
  // imported.
  browse::Recipe r = recipe_for(*store, plugin);
  if (auto p = recipe_point(args, "open")) r.open = p;
  if (auto p = recipe_point(args, "search")) r.search = p;
  if (auto p = recipe_point(args, "next")) r.next = p;
  if (auto p = recipe_point(args, "prev")) r.prev = p;
  if (args.contains("list")) {
    const Json& l = args["list"];
    // Stricter than the points above: a malformed list is an error, not ignored. The object test
    // comes first because the key lookups that follow need an object.
    if (!l.is_object() || !l.contains("x") || !l["x"].is_number()) return error("list needs x, y, w, h");
    float v[4] = {};
    const char* keys[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
      // All four numbers are required, and the message names the first one missing: x, y and w
      // without h gives "list needs h".
      if (!l.contains(keys[i]) || !l[keys[i]].is_number()) return error(std::string("list needs ") + keys[i]);
      v[i] = std::clamp(static_cast<float>(l[keys[i]].get<double>()), 0.0F, 1.0F);
    }
    r.list = browse::Rect{v[0], v[1], v[2], v[3]};
  }
  if (args.contains("double_click") && args["double_click"].is_boolean())
    r.double_click = args["double_click"].get<bool>();
  // Set even if the recipe began as an imported one. From here on it no longer has the exemption
  // for imported recipes and counts only for the version keep_recipe stamps on it.
  r.source = "assistant";
  keep_recipe(*store, plugin, r);
  {
    // Names read earlier came from the old positions, so they are dropped and have to be read
    // again. keep_recipe has already released the mutex, so it is taken anew, and the second save
    // happens only if there was something to drop.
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
  // A file that cannot be read or exceeds the limit counts as not ours, so when in doubt the
  // export refuses to replace it.
  const util::Result<std::string> text = platform::read_regular_file(path, k_recipe_file_max);
  if (!text) return false;
  const Json doc = util::read_json(*text);
  // The object test must stay in front: value() throws on anything that is not an object, such as
  // an array or text that failed to parse.
  return doc.is_object() && doc.value("kind", Json()) == Json(k_recipe_kind);
}

// Collects the recipes into one document and either returns it or writes it to `path`. Without a
// path nothing on disk is touched. The store stays locked until the function returns, the file
// write included.
CmdResult cmd_recipe_export(engine::Engine& engine, const Json& args) {
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  const std::optional<std::string> filter = opt_text(args, "plugin");
  // Without a filter this is empty, and an empty string is found at the start of any name, so
  // every recipe passes the test below.
  const std::string want = filter ? util::unicode_lower(*filter) : std::string();
  std::lock_guard lock(store->mutex());
  Json list = Json::array();
  for (const auto& [uid, r] : store->index.recipes) {
    // The match is on part of the name and ignores case: "synth" takes both "My Synth" and
    // "Synthetic Keys".
    if (util::unicode_lower(r.plugin).find(want) == std::string::npos) continue;
    list.push_back({{"uid", uid}, {"recipe", browse::recipe_json(r)}});
  }
  Json doc{{"kind", k_recipe_kind}, {"version", 1}, {"recipes", list}};
  const std::optional<std::string> path_arg = opt_text(args, "path");
  if (!path_arg) return doc;
  const util::Result<std::string> place = engine::command_path(*path_arg);
  if (!place) return error(place.error());
  const std::string& path = *place;
  std::error_code ec;
  // Only a JSON true counts; the string "true" or the number 1 does not permit an overwrite.
  const bool replace = args.is_object() && args.value("replace", Json()) == Json(true);
  // symlink_status looks at a link itself, so a link whose target is gone still counts as an
  // existing file. The content check stands last, so the file is opened only when it exists and
  // `replace` was not given.
  if (fs::exists(fs::symlink_status(path, ec)) && !replace && !recipe_file_is_ours(path))
    return error(path + " already exists and is not a recipe file; give `replace` true to write over it");
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const fs::path part = fs::path(path).concat(".part");
  // The suffix goes after the whole name, so "a.json" is written as "a.json.part" in the same
  // folder. That keeps the rename within one directory, where it can replace the target in a
  // single step.
  if (util::Status written = platform::write_temporary(part, doc.dump(2)); !written.ok())
    return error("cannot write " + path + ": " + written.error());
  fs::rename(part, path, ec);
  if (ec) {
    // The cleanup has its own error code so that `ec` still holds the reason the rename failed
    // when the message is built.
    std::error_code ignored;
    fs::remove(part, ignored);
    return error("cannot write " + path + ": " + ec.message());
  }
  // `list` was copied into the document, not moved, so its size is still the number of recipes
  // written.
  return Json{{"written", path}, {"count", list.size()}};
}

// The JSON document of a recipe file. The file's text is never quoted back: a path may name
// any file the program can read.
util::Result<Json> recipe_file(const std::string& path) {
  // The extension is tested before the disk is touched, so a path to another kind of file is
  // refused without being opened.
  if (!util::ascii_equal_ci(fs::path(path).extension().string(), ".json"))
    return util::fail(path + " is not a recipe file (recipe files are .json files)");
  if (util::Status readable = platform::regular_file(path); !readable.ok())
    return util::fail("cannot read " + path + ": " + readable.error());
  std::error_code ec;
  // On failure file_size returns the largest value of its type, so a file whose size cannot be
  // learned is turned away here as well.
  if (fs::file_size(path, ec) > k_recipe_file_max)
    return util::fail(path + " is too large for a recipe file");
  // The limit is passed again because the file may have grown since its size was taken.
  const util::Result<std::string> read = platform::read_regular_file(path, k_recipe_file_max);
  if (!read) return util::fail("cannot read " + path + ": " + read.error());
  const std::string& text = *read;
  // Nesting is measured on the raw text, before the parser builds anything from it. A result of
  // npos means the depth is acceptable.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail(path + " is not a recipe file (it is " + util::json_depth_error() + ")");
  // The last argument turns exceptions off, so bad text comes back as a discarded value and
  // becomes an ordinary error.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return util::fail(path + " is not a recipe file (it is not JSON)");
  return doc;
}

// A missing point passes, since every position in a recipe is optional. Both edges belong to the
// window: 1.0 passes and 1.01 does not. NaN fails too, as every comparison with it is false.
bool recipe_point_inside(const std::optional<browse::Pt>& p) {
  return !p || (p->x >= 0.0F && p->x <= 1.0F && p->y >= 0.0F && p->y <= 1.0F);
}

// Takes recipes from a file or directly from the arguments, with `path` used when both are given.
// An unusable entry is skipped without ending the import, and the reply counts only those stored,
// so a count of 0 is still a success.
CmdResult cmd_recipe_import(engine::Engine& engine, const Json& args) {
  Json doc;
  if (const auto path = opt_text(args, "path")) {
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
  // Both sources have the same shape by now and share this test. Only the `recipes` array is
  // required; the document's `kind` and `version` are not looked at, so a hand-made file works as
  // well.
  if (!doc.is_object() || !doc.contains("recipes") || !doc["recipes"].is_array())
    return error("no recipes in it");
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  // Held over the whole loop and the save, so other users of the store see either none or all of
  // the imported recipes.
  std::lock_guard lock(store->mutex());
  std::size_t count = 0;
  for (const Json& e : doc["recipes"]) {
    if (!e.is_object() || !e.contains("uid") || !e["uid"].is_string() || !e.contains("recipe")) continue;
    auto r = browse::recipe_from_json(e["recipe"]);
    if (!r) continue;
    // This mark makes recipe_for accept the recipe whatever plugin version it was made for. It
    // replaces any source named in the file, so an export of an "assistant" recipe arrives as
    // "imported".
    r->source = "imported";
    r->at = unix_now();
    // A point outside the window drops the whole entry, whereas cmd_recipe_set pulls such a value
    // to the edge.
    if (!recipe_point_inside(r->open) || !recipe_point_inside(r->search) || !recipe_point_inside(r->next) ||
        !recipe_point_inside(r->prev))
      continue;
    // An imported recipe replaces the one already stored for that uid. If the document has the
    // same uid twice, the later entry stays and both are counted.
    store->index.recipes.insert_or_assign(e["uid"].get<std::string>(), std::move(*r));
    ++count;
  }
  // One save after the loop covers all entries, so the store is not written once per recipe.
  store->save();
  return Json{{"imported", count}};
}

// Shows a track plugin's own window for the user to pick a sound in; drives nothing itself.
CmdResult cmd_pick_in_plugin(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> track = opt_text(args, "track");
  if (!track) return error("missing 'track'");
  const std::optional<std::string> plugin = opt_text(args, "plugin");
  model::Plugin device;
  std::shared_ptr<engine::ExtPlugin> running;
  {
    const engine::ReadGuard state = engine.read_state();
    auto found = track_plugin(*state, *track, cmd_view(plugin));
    if (!found) return error(found.error());
    device = std::move(found->second);
    // The shared pointer keeps the plugin alive after the guard ends, so its window can be opened
    // below without holding the engine state.
    if (const auto it = state->ext.find(device.id); it != state->ext.end()) running = it->second;
  }
  if (!running) return error("'" + device.name + "' is not running");
  running->show_editor(device.name);
  // Fits into the middle of the sentence: "a warm electric piano" gives "Pick a warm electric
  // piano in its own browser", and without it the text reads "Pick the sound you want in its own
  // browser".
  const std::optional<std::string> what = opt_text(args, "what");
  return Json{
      {"open", device.name},
      {"plugin_id", device.id},
      {"say", device.name + " is open. Pick" + (what ? " " + *what : std::string(" the sound you want")) +
                  " in its own browser, play a few notes to check it, and tell me when you have it; I'll "
                  "save it so you can come back to it."},
      {"then", "preset_snapshot with this track (and a name) once the user confirms"}};
}

// Turns the requested names or uids into a list of uids and hands it to the indexer. One unknown
// plugin ends the command before anything is started. An empty list stands for all installed
// plugins, which is also what an empty `plugins` array, or one without any strings, comes to.
CmdResult cmd_index_start(engine::Engine& engine, const Json& args) {
  if (!preset_host(engine)) return error("plugin hosting is not available in this build");
  const std::vector<PluginEntry> plugins = installed(engine);
  const Shared shared = shared_of(engine);
  std::vector<std::string> filter;
  if (args.is_object() && args.contains("plugins") && args["plugins"].is_array()) {
    std::shared_ptr<const std::vector<PresetRef>> known;
    {
      std::lock_guard lock(shared.preset_files->mutex());
      // Only the pointer is copied under the lock; it keeps this list alive even if a new scan
      // replaces the cached one.
      known = shared.preset_files->entries;
    }
    // The pointer is null until a list has been cached. That counts as no known files, so no Audio
    // Unit build is added below.
    const std::vector<PresetRef> on_disk = known ? *known : std::vector<PresetRef>{};
    for (const Json& e : args["plugins"]) {
      if (!e.is_string()) continue;
      const std::string text = e.get<std::string>();
      const auto found = find_installed(plugins, text);
      if (!found) return error("no installed plugin '" + text + "'");
      filter.push_back(found->uid);
      // Text with a '|' that is not the plugin's own name is taken as a uid. It points at one
      // exact build, so no sibling is added for it. A plugin whose real name contains '|' still
      // goes on to the search below.
      if (text != found->name && text.find('|') != std::string::npos) continue;
      // Asking by name also indexes the Audio Unit build when its preset files are known.
      for (const PluginEntry& p : plugins) {
        // Passes over the build already chosen, other formats and other names. If "Foo" was found
        // as a VST3 plugin, an AU entry named "foo" gets through.
        if (p.uid == found->uid || p.format != "AU" || !util::ascii_equal_ci(p.name, found->name)) continue;
        // A sibling is worth indexing only if at least one preset file on disk carries its uid.
        if (std::any_of(on_disk.begin(), on_disk.end(), [&](const PresetRef& r) { return r.uid == p.uid; }))
          filter.push_back(p.uid);
      }
    }
  }
  const bool retry = args.is_object() && args.value("retry", Json()) == Json(true);
  // Counted before the list is moved into start(), after which its size could no longer be relied
  // on. Added Audio Unit builds are included, so asking for one name can report 2.
  const std::size_t count = filter.size();
  if (auto started = shared.preset_indexer->start(engine, std::move(filter), retry); !started)
    return error(started.error());
  return Json{
      {"started", true},
      {"plugins", count == 0 ? Json("all installed") : Json(count)},
      {"note",
       "it checks which kinds of preset reach each plugin (a few presets per kind); presets are listened to "
       "only when a search needs them. preset_index_status follows it; it pauses while the transport runs"}};
}

CmdResult cmd_index_stop(engine::Engine& engine, const Json&) {
  return Json{{"stopping", shared_of(engine).preset_indexer->request_stop()}};
}

// Takes the indexer's own status as the base and adds what the store has on record. The stored
// part covers all earlier runs, so it has content even when nothing is running.
CmdResult cmd_index_status(engine::Engine& engine, const Json&) {
  const Shared shared = shared_of(engine);
  // Fetched before the store is locked, so the indexer is not asked for its status while this
  // thread holds the store's mutex.
  Json out = shared.preset_indexer->status();
  std::lock_guard lock(shared.preset_store->mutex());
  Json working = Json::array();
  Json skipped = Json::array();
  for (const auto& [uid, rec] : shared.preset_store->index.plugins) {
    Json kinds = Json::array();
    for (const auto& [kind, check] : rec.formats) {
      // A kind that was checked and failed is left out. A plugin with no working kind does not
      // appear in the first list at all, though it may still appear among the skipped ones.
      if (check.ok) kinds.push_back(kind);
    }
    if (!kinds.empty()) working.push_back({{"plugin", rec.name}, {"working", kinds}});
    // Independent of the test above: a plugin with some working kinds that was skipped later is in
    // both lists.
    if (rec.skipped) skipped.push_back({{"plugin", rec.name}, {"reason", *rec.skipped}});
  }
  out["indexed_presets"] = shared.preset_store->index.heard.size();
  out["plugins_with_working_presets"] = working;
  out["plugins_skipped"] = skipped;
  return out;
}

}  // namespace

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;
using commands::schema_object;
using commands::schema_prop;

// These become the permitted values of `source` in preset_list. The count is part of the type: a
// tenth name does not compile until it is raised, and taking one out without lowering it leaves a
// null pointer that would be turned into a JSON string.
constexpr std::array<const char*, 9> k_sources = {"program", "vstpreset", "aupreset", "fxp",    "fxb",
                                                  "nksf",    "raw",       "snapshot", "browser"};

// Shared by preset_load, preset_snapshot and preset_pick_in_plugin, so a change to the wording
// must hold for all three.
constexpr const char* k_device_help =
    "Which plugin on the track: id, name, or \"instrument\" (the default when the track has a VST3/AU "
    "instrument)";

// `values` goes into the schema as it is, so it must be a JSON array of the permitted strings.
Json enum_prop(const Json& values, std::string_view description) {
  return Json{{"type", "string"}, {"enum", values}, {"description", description}};
}

// nlohmann::json reads a braced list as an object when each element is a pair starting with a
// string. That is why {"type", "number"} has a second pair of braces: with one pair it would be an
// array of two strings.
Json point_props() { return Json{{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}}; }

// Without a description the key is left out entirely, not sent as null. This builds only the
// schema; the value that arrives is read by recipe_point.
Json point(std::optional<std::string_view> description) {
  Json p{{"type", "object"}, {"properties", point_props()}};
  if (description) p["description"] = *description;
  return p;
}

// The schema does not mark the four numbers as required; cmd_recipe_set checks for them and names
// the one that is missing.
Json box(std::string_view description) {
  Json props = point_props();
  props["w"] = {{"type", "number"}};
  props["h"] = {{"type", "number"}};
  return Json{{"type", "object"}, {"properties", props}, {"description", description}};
}

Json string_list(std::optional<std::string_view> description) {
  Json p{{"type", "array"}, {"items", {{"type", "string"}}}};
  if (description) p["description"] = *description;
  return p;
}

}  // namespace

// A command is marked read-only only when it changes nothing at all: an agent may call those
// freely, so the ones that write the preset store, a file or the indexer's run are not, even
// though they leave the project alone.
::commands::CommandList command_list() {
  using ::commands::call;
  ::commands::CommandList out;
  // Built once from the constant above, so the values offered for `source` are exactly those in
  // the array.
  Json sources = Json::array();
  for (const char* s : k_sources) sources.push_back(s);
  {
    // Each block has its own `p`, which is moved into the schema at the end, so every property has
    // to be set before the push_back. The list after it names the required arguments, and the
    // final flag is the read-only mark.
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop(
        "string",
        "Plugin on the track (see track), or an installed plugin's name or uid when no track is given");
    p["query"] = schema_prop("string", "Words to match in names, folders and tags");
    p["source"] = enum_prop(sources, "Only this source");
    p["limit"] = schema_prop("integer", "Most presets to return (default 200)");
    p["refresh"] = schema_prop(
        "boolean", "Look for preset files again now instead of using the list from the last few minutes");
    out.push_back(
        {.spec = schema_object(
             "preset_list",
             "The sounds inside an installed VST3/AU plugin: its own program list, preset files found on "
             "disk (.vstpreset, .aupreset, .fxp/.fxb, NKS .nksf, the plugin's own preset files) and the "
             "user's snapshots, each with an id for preset_load / preset_preview, its source, folder and "
             "tags, whether that kind of preset was verified to work in this plugin, and how it sounds once "
             "the indexer has listened (dark, wide, punchy...). Give `track` (+ `plugin`) for the plugin on "
             "a track, or `plugin` alone for any installed plugin by name. With neither: every plugin that "
             "has presets, with counts per source. \"what presets does this synth have\", \"show me the "
             "basses in <plugin>\".",
             std::move(p), {}, true),
         .handler = &call<&list>});
  }
  {
    Json p = Json::object();
    p["query"] = schema_prop("string", "What to look for, in plain words");
    p["kind"] =
        enum_prop(Json::array({"instrument", "effect"}), "Only instrument presets or only effect presets");
    p["plugin"] = schema_prop("string", "Only this plugin (name or uid)");
    // The schema says only that this is an object. Descriptor names, ranges and units are given in
    // the text alone, so a new descriptor has to be added there for callers to learn of it.
    p["ranges"] = schema_prop("object",
                              "Hard limits on descriptors, e.g. {\"brightness\": [0, 0.35], \"width\": [0.1, "
                              "1]}. Descriptors: brightness, attack_ms, sustain, low_end, width, movement, "
                              "noisiness, pitched (0..1 unless named), loudness_db, tail_s");
    p["similar_to"] = schema_prop(
        "string",
        "A preset id: rank by how close each preset sounds to it (combine with words such as \"brighter\")");
    p["limit"] = schema_prop("integer", "Most results (default 20)");
    // The default and the upper limit are stated in words only. The schema does not enforce them,
    // so the text and search_presets have to be kept in step by hand.
    p["listen"] = schema_prop("integer",
                              "How many of the best word matches to listen to now if not heard yet (default "
                              "4 when the request has sound words, else 0; at most 8)");
    out.push_back({.spec = schema_object(
                       "preset_search",
                       "Search the presets of every installed VST3/AU plugin at once, by names and tags "
                       "first, then by how they sound: other words (pad, bass, keys, the plugin's name) must "
                       "appear in the preset's name, folders or tags; quality words (dark, bright, warm, "
                       "wide, mono, punchy, plucky, slow, sustained, deep, thin, gritty, clean, evolving, "
                       "static, percussive, long, dry) are scored on descriptors, and the few best matches "
                       "not heard yet are listened to on the spot (cached). Best first. \"find me a dark pad "
                       "in my plugins\", \"punchy bass\", \"something like this but brighter\" (similar_to).",
                       std::move(p), {}, true),
                   .handler = &call<&search_presets>});
  }
  {
    Json p = Json::object();
    // One string serves two uses, a preset id or a step word, so the schema cannot restrict it to
    // fixed values.
    p["id"] = schema_prop("string", "Preset id, or \"next\" / \"previous\"");
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    p["name"] = schema_prop("string", "Name for a track it creates");
    out.push_back(
        {.spec = schema_object(
             "preset_load",
             "Load a plugin preset (an id from preset_list / preset_search) as one undo step. With `track`: "
             "into that track's plugin of the same kind (its instrument, or the insert that is that plugin); "
             "when the track has a different instrument it is replaced, and an effect preset is added as a "
             "new insert when the plugin is not there yet. Without `track`, an instrument preset gets a new "
             "instrument track. The plugin's resulting state is saved in the project, so it reopens the "
             "same. id \"next\" / \"previous\" steps through the presets of the plugin on `track` (\"use a "
             "different preset\", \"next one\").",
             std::move(p), {"id"}, false),
         .handler = &call<&load>});
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Preset id");
    // The default exists here only as text; the value used when the argument is missing is up to
    // the handler.
    p["level_db"] = schema_prop("number", "Preview level (default -6)");
    out.push_back(
        {.spec = schema_object(
             "preset_preview",
             "Audition a plugin preset without touching the project: the plugin is loaded on its own (out of "
             "process) with the preset, plays a short note, chord and low note (instruments) or processes a "
             "drum loop and a voice-like phrase (effects), and the result plays on the preview bus. The "
             "first audition of a plugin takes a moment while it loads.",
             std::move(p), {"id"}, true),
         .handler = &call<&preview>});
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    // The text gives two of the defaults. cmd_snapshot tries one more between them: the loaded
    // snapshot's name with " (edited)".
    p["name"] = schema_prop(
        "string",
        "Name for the snapshot (default: the plugin's current program name, or \"<plugin> snapshot\")");
    out.push_back(
        {.spec = schema_object("preset_snapshot",
                               "Save the current sound of a plugin on a track as a named preset in the "
                               "user's library (kept across projects; listed with source \"snapshot\"). Use "
                               "after the user has dialled something in, or after preset_pick_in_plugin.",
                               std::move(p), {"track"}, false),
         .handler = &call<&cmd_snapshot>});
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Snapshot id");
    out.push_back(
        {.spec = schema_object("preset_snapshot_delete", "Delete one of the user's snapshots (by id).",
                               std::move(p), {"id"}, false),
         .handler = &call<&cmd_snapshot_delete>});
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    p["what"] =
        schema_prop("string", "What the user should look for, in a few words (\"a warm electric piano\")");
    out.push_back({.spec = schema_object(
                       "preset_pick_in_plugin",
                       "When no listed preset reaches the sound (sampler libraries, a plugin with its own "
                       "browser only): open the plugin's window and get back a sentence to tell the user "
                       "what to pick there. When they say they have it, call preset_snapshot to keep it.",
                       std::move(p), {"track"}, true),
                   .handler = &call<&cmd_pick_in_plugin>});
  }
  {
    Json p = Json::object();
    // A name can bring in the plugin's Audio Unit build as well, while a uid containing '|'
    // selects just that build; see cmd_index_start.
    p["plugins"] = string_list("Only these plugins (names or uids). Default: every installed plugin");
    // cmd_index_start accepts only a JSON true for this; any other value means no retry.
    p["retry"] = schema_prop("boolean", "Also try plugins that were skipped before");
    out.push_back(
        {.spec = schema_object(
             "preset_index_start",
             "Check, in the background, which kinds of preset (programs, preset files) really reach the "
             "named plugins: each plugin on its own in a low-priority helper process, three presets per kind "
             "at most. It never listens to a whole library (preset_search listens to its few best matches on "
             "demand). Pauses while the transport runs. Only when the user asks (it loads their plugins).",
             std::move(p), {}, false),
         .handler = &call<&cmd_index_start>});
  }
  // A command without arguments still passes an empty object, since a default Json would put null
  // where the schema expects its properties.
  out.push_back({.spec = schema_object("preset_index_stop",
                                       "Stop the preset indexer (what it has heard so far is kept).",
                                       Json::object(), {}, false),
                 .handler = &call<&cmd_index_stop>});
  out.push_back({.spec = schema_object(
                     "preset_index_status",
                     "Where the preset indexer is: running or not, the plugin it is on, presets done of "
                     "total, average time per preset, which kinds of preset were verified to work or not, "
                     "and the plugins it skipped and why. Also how many presets are indexed in all.",
                     Json::object(), {}, true),
                 .handler = &call<&cmd_index_status>});
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop(
        "string",
        "The plugin on the track (with `track`), or an installed plugin's name (a private copy is opened)");
    p["refresh"] = schema_prop("boolean", "Read again even if names are cached");
    // The default of 100 is only described here, so a change in the handler needs the same change
    // in this text.
    p["max_pages"] = schema_prop("integer", "Most pages of the list to read (default 100)");
    out.push_back(
        {.spec = schema_object(
             "preset_browse_read",
             "Read the names in a plugin's OWN preset browser without loading any (for plugins whose sounds "
             "are in a private library no file or program list reaches): its window is opened out of sight, "
             "the preset list found and scrolled page by page, and every name read with its row's "
             "category/folder columns. Cached per plugin + version (seconds to a minute the first time, "
             "instant after). The names then appear in preset_list / preset_search with source \"browser\".",
             std::move(p), {}, false),
         .handler = &call<&browse_read_cmd>});
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "The plugin on the track, or an installed plugin's name");
    p["query"] = schema_prop("string", "What to look for (\"dark pad\", \"reese bass\")");
    // The range 1-5 is part of the description, not a schema limit, so a value outside it can
    // still reach the handler.
    p["max"] = schema_prop("integer", "How many candidates to load, 1-5 (default 3)");
    p["check"] = schema_prop("boolean", "Listen to each candidate to pick between them (default true)");
    out.push_back({.spec = schema_object(
                       "preset_find_in_plugin",
                       "Find a sound in a plugin's OWN browser and load it: ranks the names in its browser "
                       "(read once with preset_browse_read, or typed into its own search field when it has "
                       "one) against the request, loads only the best few by clicking them in the plugin, "
                       "keeps each as a stored preset, listens two seconds to each to pick on sound words "
                       "(dark, bright, wide, punchy...), and leaves the best loaded (one undo step on a "
                       "track). Use when preset_search finds nothing for a plugin. Seconds, not minutes.",
                       std::move(p), {"query"}, false),
                   .handler = &call<&find_cmd>});
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "The plugin on the track, or an installed plugin's name");
    out.push_back(
        {.spec = schema_object(
             "preset_recipe_learn",
             "Find, without the assistant, where a plugin's preset list is and its next / previous preset "
             "buttons (each candidate button is clicked and kept only when the preset name shown and the "
             "plugin's state both change; every try is undone). Stored per plugin + version.",
             std::move(p), {}, false),
         .handler = &call<&recipe_learn_cmd>});
  }
  {
    // Nothing is required, because calling with neither argument is a valid use: recipe_target
    // then returns an empty optional and every stored recipe is listed.
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "Plugin name");
    out.push_back(
        {.spec = schema_object("preset_recipe_get",
                               "Where things are in a plugin's window for reading its browser (list, search "
                               "field, open button, next / previous), and how many names were read. With no "
                               "arguments: every plugin that has a recipe.",
                               std::move(p), {}, true),
         .handler = &call<&cmd_recipe_get>});
  }
  {
    // Either `track` or `plugin` is needed, which the list of required arguments cannot express,
    // so that list is empty and cmd_recipe_set makes the check itself.
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "Plugin name");
    p["list"] = box("The list of preset names");
    p["open"] = point("Button that shows the browser");
    p["search"] = point("The browser's search field");
    // These two have no description of their own; the command's text explains them together with
    // the other positions.
    p["next"] = point(std::nullopt);
    p["prev"] = point(std::nullopt);
    p["double_click"] = schema_prop("boolean", "Rows load with a double-click");
    out.push_back(
        {.spec = schema_object(
             "preset_recipe_set",
             "Tell Tembrix where things are in a plugin's window when it could not find them itself: after "
             "looking at plugin_editor_capture, give the preset list's box and, if they exist, the button "
             "that opens the browser, the search field and the next / previous buttons, as 0..1 fractions of "
             "the window from its top-left. Kept per plugin + version.",
             std::move(p), {}, false),
         .handler = &call<&cmd_recipe_set>});
  }
  {
    Json p = Json::object();
    // Matched as part of the name, so a short text can export the recipes of several plugins.
    p["plugin"] = schema_prop("string", "Only this plugin");
    p["path"] = schema_prop("string", "File to write");
    // Not needed when the existing file is itself a recipe export, as the handler recognises those
    // by their `kind` and replaces them.
    p["replace"] = schema_prop("boolean", "Write over an existing file that is not a recipe export");
    out.push_back({.spec = schema_object("preset_recipe_export",
                                         "Export browse recipes (window positions only; no presets, names or "
                                         "user data) as JSON, or to `path`, to share.",
                                         std::move(p), {}, false),
                   .handler = &call<&cmd_recipe_export>});
  }
  {
    Json p = Json::object();
    p["path"] = schema_prop("string", "File");
    // Says nothing about the shape of the items; cmd_recipe_import tests each entry and skips
    // those it cannot use.
    p["recipes"] = Json{{"type", "array"}};
    out.push_back(
        {.spec = schema_object(
             "preset_recipe_import",
             "Import browse recipes from a file made by preset_recipe_export (or `recipes` inline).",
             std::move(p), {}, false),
         .handler = &call<&cmd_recipe_import>});
  }
  {
    Json p = Json::object();
    // Leaving this out only reads the list, while an empty array clears it. Because one command
    // does both, it is not marked read-only.
    p["folders"] = string_list(std::nullopt);
    out.push_back(
        {.spec = schema_object(
             "preset_folders",
             "Extra folders to look for preset files in (beyond the standard preset folders). Give `folders` "
             "to replace the list; with no arguments it returns the list and the folders being searched.",
             std::move(p), {}, false),
         .handler = &call<&cmd_folders>});
  }
  return out;
}

}  // namespace presets::cmds
