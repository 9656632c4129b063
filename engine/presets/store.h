#pragma once
// The plugin preset store as the sound catalogue reads it: the stored checks of whether a
// preset really loads into its plugin, and the heard description of each preset. Nothing
// indexes or hears presets in this build yet, so the store starts empty; it is filled through
// `set_check` and `set_description`. Readers hold `mutex()` while they read.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/presets/descriptors.h"

namespace presets::store {

class Store {
 public:
  std::mutex& mutex() const { return mutex_; }

  // The stored verdict for a preset of a plugin: none when nothing is stored for the plugin,
  // the path, or the plugin's installed version (checks of another version no longer count).
  std::optional<bool> check_of(std::string_view plugin_key, std::string_view version,
                               std::string_view path) const;
  void set_check(std::string plugin_key, std::string version, std::string path, bool passed);

  // Heard descriptions by preset id.
  const std::map<std::string, descriptors::Desc, std::less<>>& descriptions() const { return heard_; }
  void set_description(std::string preset_id, const descriptors::Desc& desc);

 private:
  struct Verdicts {
    std::string version;
    std::map<std::string, bool, std::less<>> by_path;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Verdicts, std::less<>> checks_;
  std::map<std::string, descriptors::Desc, std::less<>> heard_;
};

}  // namespace presets::store
