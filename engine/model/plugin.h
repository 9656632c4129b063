#pragma once
// A device on a track or the master, whether built in or a hosted plugin.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/param_map.h"

namespace model {

enum class PluginKind : std::uint8_t { builtin, external };
inline constexpr std::array<std::string_view, 2> k_plugin_kind_names = {"builtin", "external"};
constexpr std::string_view to_string(PluginKind k) {
  return k_plugin_kind_names[static_cast<std::size_t>(k)];
}
constexpr const auto& enum_spellings(PluginKind) { return k_plugin_kind_names; }

// The track whose signal keys a device.
struct SideKey {
  std::string source;
  bool post_fader = false;  // false keys before the source's fader

  bool operator==(const SideKey&) const = default;
};

struct Plugin {
  std::string id;
  PluginKind kind = PluginKind::builtin;
  // A built-in device's registry type name, or the plugin host's id of an external plugin.
  std::string type;
  std::string name;
  bool bypass = false;
  dsp::ParamMap params;
  // A built-in device's JSON state text, or an external plugin's state bytes as base64.
  std::optional<std::string> state;
  std::optional<SideKey> sidechain;
  bool isolate = true;  // run an external plugin in its own helper process

  bool operator==(const Plugin&) const = default;
};

}  // namespace model
