#pragma once
// What preset search reads of each preset, laid out once per preset list: every entry's folded
// name and place (its folders and tags) in one buffer, and the plugin, source and kind it
// shares with other entries as one group. A search walks these compact keys instead of the
// entries' own scattered texts and allocates nothing per entry. Immutable once made; any
// thread may read it.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/presets/preset_ref.h"

namespace presets::search {

// Entries of one plugin, source, kind and instrument flag: a check's verdict and a plugin
// filter are the same for all of them.
struct Group {
  std::string uid;
  std::string source;
  std::string kind;
  std::string plugin;  // folded
  bool instrument = false;
};

struct Keys {
  std::string_view name;   // folded
  std::string_view place;  // folded folders and tags, separated by spaces
  const Group* group = nullptr;
};

class KeyIndex {
 public:
  // One key per entry, in the same order; the entries need not outlive the index.
  explicit KeyIndex(std::span<const PresetRef* const> entries);
  explicit KeyIndex(std::span<const PresetRef> entries);
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  std::span<const Keys> keys() const { return keys_; }

 private:
  void make(std::span<const PresetRef* const> entries);

  std::string text_;
  std::vector<Group> groups_;
  std::vector<Keys> keys_;
};

}  // namespace presets::search
