#pragma once
// The preset commands: every preset of every installed VST3/AU plugin (preset files on disk,
// plugins' own programs, the user's snapshots and names read from plugins' own browsers)
// listed, searched, loaded and kept. Each command runs to its end on the thread that runs it;
// none holds the engine lock while it touches files, plugins or the preset store, and the
// engine lock and the store's lock are never held together.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/plugin.h"
#include "engine/presets/preset_ref.h"
#include "engine/presets/recipe.h"
#include "engine/presets/search.h"
#include "engine/presets/search_keys.h"
#include "engine/util/cmd_result.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace presets {
class LabPlugin;
class PresetHost;
namespace sources {
class FileCache;
}
namespace store {
class Store;
}
namespace indexer {
class Indexer;
}
}  // namespace presets

namespace presets::cmds {

// The module's command records, in catalogue order.
::commands::CommandList command_list();

// The engine's preset state: its preset store and its cache of preset files, made empty on
// first use. Any thread; takes only its own short lock.
// The id of the preset last loaded into or saved from each hosted device, by device id.
struct CurrentPresets {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> by_device;
};
struct Shared {
  std::shared_ptr<::presets::store::Store> preset_store;
  std::shared_ptr<::presets::sources::FileCache> preset_files;
  std::shared_ptr<CurrentPresets> current_presets;
  std::shared_ptr<::presets::indexer::Indexer> preset_indexer;
};
Shared shared_of(engine::Engine& engine);

// Start-up: gives the engine's preset store its directory (the `presets` folder of the
// settings folder) and what `index.json` there holds. Without it the store lives in memory.
void use_preset_dir(engine::Engine& engine, const std::filesystem::path& dir);

// The preset lab of the engine's plugin host; null without one. Takes the engine lock briefly.
std::shared_ptr<::presets::PresetHost> preset_host(engine::Engine& engine);
// The installed plugins as the lab lists them; empty without a lab.
std::vector<::presets::PluginEntry> installed(engine::Engine& engine);

// Every preset the commands work on: the preset files of the installed plugins, the plugins'
// stored programs, the user's snapshots and the names read from plugins' own browsers.
// The entries point into `files` (the preset files found, shared with the file cache) and
// `own` (the entries made for this catalogue), so gathering copies no preset. Move only.
struct Catalogue {
  std::vector<::presets::PluginEntry> plugins;
  std::vector<const ::presets::PresetRef*> entries;
  std::shared_ptr<::presets::store::Store> store;  // never null
  std::shared_ptr<const std::vector<::presets::PresetRef>> files;
  std::shared_ptr<const ::presets::search::KeyIndex> file_keys;  // made with `files`
  std::vector<::presets::PresetRef> own;
  std::unique_ptr<const ::presets::search::KeyIndex> own_keys;
  std::vector<const ::presets::search::Keys*> keys;  // one per entry

  Catalogue() = default;
  Catalogue(Catalogue&&) = default;
  Catalogue& operator=(Catalogue&&) = default;
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;
  // Points `entries` at the files, then at the own entries, in that order, and `keys` at
  // their search keys.
  void index();
};
Catalogue gather_presets(engine::Engine& engine, bool refresh);

// "VST3 preset", "program", "snapshot", ... for a source kind; "preset" for one not known.
std::string_view source_label(std::string_view kind);

// A text argument of the preset commands: absent when the arguments are not an object, lack
// the key, hold no string under it or a string of nothing but white space; else the string as
// sent, untrimmed.
std::optional<std::string> opt_text(const nlohmann::json& args, std::string_view key);

// The installed plugin a text names: its uid, else its name (a VST3 build first), else a
// name containing the text (a VST3 build first), ignoring case.
std::optional<::presets::PluginEntry> find_installed(const std::vector<::presets::PluginEntry>& plugins,
                                                     std::string_view text);

// The VST3/AU device of a track (or the master) a preset command means: (target, device).
// Caller holds the engine lock.
util::Result<std::pair<std::string, model::Plugin>> track_plugin(const engine::EngineState& state,
                                                                 std::string_view track,
                                                                 std::optional<std::string_view> plugin);

// The first entry with that id, else with that name ignoring case.
util::Result<::presets::PresetRef> find_preset(std::span<const ::presets::PresetRef* const> entries,
                                               std::string_view id);

// One program of a plugin as a preset entry.
::presets::PresetRef program_entries(std::string_view uid, std::string_view plugin, bool instrument,
                                     std::uint64_t index, std::string_view name);
// Whether program names are real programs rather than placeholders ("Init" sixteen times).
bool programs_look_real(const std::vector<std::string>& names);

// The programs the device's running instance offers now; keeps the store's list in step.
std::vector<::presets::PresetRef> live_entries(engine::Engine& engine, const model::Plugin& device);

// One preset entry as JSON. Caller holds the store's lock.
nlohmann::json entry_json(const ::presets::PresetRef& entry, const ::presets::store::Store& store,
                          const ::presets::PluginEntry* plugin);
// The first `limit` of `ranked` (index into `entries`, score; best first) as entry JSON with
// `score` (rounded to hundredths, null when not finite) and `instrument`. Caller holds the
// catalogue store's lock.
nlohmann::json search_results(const std::vector<std::pair<std::size_t, float>>& ranked, std::uint64_t limit,
                              std::span<const ::presets::PresetRef* const> entries, const Catalogue& cat);

// One opened lab instance of the plugin, reused between commands while it is fresh.
util::Result<std::shared_ptr<::presets::LabPlugin>> audition_lab(engine::Engine& engine, std::string_view uid,
                                                                 double sample_rate);

// A plugin's browse recipe: the stored one when made for this version (or imported), else the
// default. Locks the store itself.
::presets::browse::Recipe recipe_for(::presets::store::Store& store, const ::presets::PluginEntry& plugin);
// Stores the recipe for the plugin, stamped with its name, version and the time; saves.
void keep_recipe(::presets::store::Store& store, const ::presets::PluginEntry& plugin,
                 ::presets::browse::Recipe recipe);

// What a preset becomes before it reaches a plugin: a whole state, a program of the plugin's
// own list, or one value per parameter.
struct LoadedState {
  std::vector<std::uint8_t> bytes;
};
struct LoadedProgram {
  std::uint32_t index = 0;
};
struct LoadedParams {
  std::vector<float> values;
};
using Loaded = std::variant<LoadedState, LoadedProgram, LoadedParams>;

// The preset as the plugin of `format` ("VST3", "AU") takes it. Caller holds the store's lock.
util::Result<Loaded> load_source(const ::presets::PresetRef& entry, std::string_view format,
                                 const ::presets::store::Store& store);
util::Result<std::vector<std::uint8_t>> read_preset_file(const ::presets::PresetRef& entry);
// Whether the entry's kind of preset is known to reach its installed plugin. Caller holds the
// store's lock.
::presets::search::Verdict verdict_of(const std::vector<::presets::PluginEntry>& plugins,
                                      const ::presets::store::Store& store, const ::presets::PresetRef& e);
// A device record for a new instance of the plugin, isolated in its own helper process.
model::Plugin new_device(const ::presets::PluginEntry& plugin);
// The name itself when no track has it (ASCII case ignored), else "<name> 2", "<name> 3", ...
std::string unique_track_name(const engine::EngineState& state, std::string_view name);

// Puts the preset into a lab instance: a state, a program, or each parameter clamped to 0..1.
util::Status push_into_lab(::presets::LabPlugin& plugin, const Loaded& loaded);

// The preset_load, preset_preview and preset_search handlers.
commands::CmdResult load(engine::Engine& engine, const nlohmann::json& args);
commands::CmdResult preview(engine::Engine& engine, const nlohmann::json& args);
commands::CmdResult search_presets(engine::Engine& engine, const nlohmann::json& args);

// The preset_list handler.
commands::CmdResult list(engine::Engine& engine, const nlohmann::json& args);

}  // namespace presets::cmds
