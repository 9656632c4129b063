#pragma once
// One preset of a hosted plugin, whatever its origin, and an installed plugin as the preset
// side lists it. Both are plain values that own their texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace presets {

struct PluginEntry {
  std::string uid;
  std::string name;
  std::string format;   // "VST3" or "AU"
  std::string version;  // installed version
  bool instrument = false;
};

struct PresetRef {
  // The program's index in the plugin's program list ("program") or inside a bank ("fxb").
  std::optional<std::uint64_t> program;
  std::string id;  // "pp:" + 12 lower-case hexadecimal digits
  std::string uid;
  std::string plugin;
  std::string name;
  std::string source;  // "program", "browser", "snapshot", "fxp", "fxb", "vstpreset", ...
  // The kind a check verdict is filed under: the source, or "raw:<extension>" for raw files.
  std::string kind;
  std::optional<std::string> file;
  std::vector<std::string> folder;  // outermost first
  std::vector<std::string> tags;    // only NKS files fill it
  bool instrument = false;
};

}  // namespace presets
