#pragma once
// One entry of the sound catalogue: everything that can go on a track or be auditioned has
// an id that the sound commands take.

#include <string>
#include <string_view>
#include <vector>

namespace sounds {

struct Item {
  std::string id;
  std::string name;
  std::string category;
  std::string tags;       // search words separated by single spaces
  std::string about;      // one line
  std::string_view kind;  // "instrument", "kit", "preset", "pattern", "chain", "effect",
                          // "effect_preset", "plugin_preset", "audio", "sample", "loop", "midi"
  bool previewable = false;

  // Whether every word (already lower-cased) occurs in the lower-cased search text: name,
  // category, tags, kind (with "_" as a blank) and about.
  bool matches(const std::vector<std::string>& words) const;
  std::string search_text() const;
};

// Entries with their search texts worked out once (the tables compiled into the program and
// each loaded online catalogue never change).
struct ItemBlock {
  std::vector<Item> items;
  std::vector<std::string> search;  // search_text() of each item

  void add(Item item);
};

// Whether every word occurs in a search text; no words match everything.
bool matches_text(std::string_view search, const std::vector<std::string>& words);

}  // namespace sounds
