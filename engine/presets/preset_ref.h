#pragma once
// A plugin as the preset side knows it, and one preset of a plugin in a list.

#include <string>
#include <vector>

namespace presets {

struct PluginEntry {
  std::string key;  // the plugin's uid
  std::string name;
  std::string version;  // installed version
  bool instrument = false;
};

struct PresetRef {
  std::string id;  // "pp:" + 12 hex digits
  std::string plugin_key;
  std::string plugin_name;
  std::string name;
  std::string kind;  // source kind: "vstpreset", "program", "browser", "snapshot", ...
  std::string path;
  std::vector<std::string> bank;   // folders; a snapshot without one is in "My Snapshots"
  std::vector<std::string> words;  // further descriptive words
  bool instrument = false;
};

}  // namespace presets
