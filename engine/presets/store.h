#pragma once
// The preset store: everything the preset side learns about hosted plugins, kept across
// runs in `index.json` of the preset directory and one `.state` file per snapshot under its
// `snapshots` folder. Without a directory it works in memory only. A plain data holder:
// callers hold `mutex()` while they read or change it, never together with the engine lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/presets/descriptors.h"
#include "engine/presets/recipe.h"
#include "engine/util/result.h"

namespace presets::store {

template <class T>
using Map = std::map<std::string, T, std::less<>>;

// The verdict of checking one kind of preset in a plugin.
struct Check {
  bool ok = false;
  std::string detail;
  std::string tried{};
  std::uint64_t params_changed = 0;
  float param_delta = 0.0F;
  float audio_db = 0.0F;
  float noise_db = 0.0F;
  std::uint64_t at = 0;
  bool operator==(const Check&) const = default;
};

// One indexed plugin.
struct PluginRec {
  std::string name;
  std::string version;
  bool instrument = false;
  std::vector<std::string> programs;
  Map<Check> formats;  // by check kind
  std::optional<std::string> skipped;
  std::uint64_t at = 0;
  bool operator==(const PluginRec&) const = default;
};

struct Heard {
  descriptors::Desc desc;
  std::uint32_t ms = 0;
  bool operator==(const Heard&) const = default;
};

// A plugin state the user saved, listed as a preset.
struct Snapshot {
  std::string id;
  std::string uid;
  std::string plugin;
  std::string name;
  bool instrument = false;
  std::uint64_t at = 0;
  std::optional<std::string> source;  // "browser" for a preset picked in the plugin's browser
  std::vector<std::string> bank;
  bool operator==(const Snapshot&) const = default;
};

// Names read from a plugin's own browser.
struct Browsed {
  std::string plugin;
  std::string version;
  std::vector<browse::Named> names;
  bool complete = false;
  std::uint64_t at = 0;
  std::uint64_t ms = 0;
  bool operator==(const Browsed&) const = default;
};

// The six persisted members, in their file order.
struct Index {
  Map<PluginRec> plugins;
  Map<Heard> heard;
  std::vector<Snapshot> snapshots;
  std::vector<std::string> roots;
  Map<browse::Recipe> recipes;
  Map<Browsed> browsed;
  bool operator==(const Index&) const = default;
};

// The compact text of `index.json`, and reading it back (the reading errors as texts).
std::string index_text(const Index& index);
util::Result<Index> read_index(std::string_view text);

class Store {
 public:
  std::mutex& mutex() const { return mutex_; }

  // Reads `index.json` of `dir` (keeping what is held when it is missing or damaged) and
  // makes `dir` the store's directory. Never fails.
  void open(const std::filesystem::path& dir);
  // Writes `index.json` through `index.json.part`; nothing without a directory. Failures
  // are not reported: the store in memory stays authoritative.
  void save();

  // The stored verdict of `kind` for the plugin at `version`; none when not checked.
  std::optional<bool> check_of(std::string_view uid, std::string_view version, std::string_view kind) const;
  // The plugin's record at this version, made afresh when missing, of another version or nameless.
  PluginRec& plugin_rec(std::string_view uid, std::string_view name, std::string_view version,
                        bool instrument);

  // The state file of a snapshot id; none without a directory, or when the id would name a
  // file outside the folder `snapshots` (such an id is never saved, loaded or deleted on disk).
  std::optional<std::filesystem::path> snapshot_path(std::string_view id) const;
  util::Status save_snapshot(const Snapshot& snap, std::span<const std::uint8_t> state);
  util::Result<std::vector<std::uint8_t>> load_snapshot(std::string_view id) const;
  bool delete_snapshot(std::string_view id);

  // Counts one more heard description not yet written; saves at eight.
  void heard_one();

  const std::optional<std::filesystem::path>& dir() const { return dir_; }

  Index index;                            // the persisted members
  Map<std::vector<std::uint8_t>> states;  // snapshot states while there is no directory
  std::uint64_t unsaved = 0;

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> dir_;
};

}  // namespace presets::store
