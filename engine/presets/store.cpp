#include "engine/presets/store.h"

#include <utility>

namespace presets::store {

std::optional<bool> Store::check_of(std::string_view plugin_key, std::string_view version,
                                    std::string_view path) const {
  const auto plugin = checks_.find(plugin_key);
  if (plugin == checks_.end() || plugin->second.version != version) return std::nullopt;
  const auto found = plugin->second.by_path.find(path);
  if (found == plugin->second.by_path.end()) return std::nullopt;
  return found->second;
}

void Store::set_check(std::string plugin_key, std::string version, std::string path, bool passed) {
  Verdicts& v = checks_[std::move(plugin_key)];
  if (v.version != version) {
    v.version = std::move(version);
    v.by_path.clear();
  }
  v.by_path[std::move(path)] = passed;
}

void Store::set_description(std::string preset_id, const descriptors::Desc& desc) {
  heard_[std::move(preset_id)] = desc;
}

}  // namespace presets::store
