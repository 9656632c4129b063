#pragma once
// One entry of the sound catalogue: everything that can go on a track or be auditioned has
// an id that the sound commands take.

#include <cstdint>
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
// The search texts lie one after another in one buffer, so that a query reads them in order
// rather than chasing one allocation per entry; `runs` numbers the stretches of neighbours
// that share a category (a listing then compares numbers, not the entries' texts).
struct ItemBlock {
  std::vector<Item> items;
  std::string text;                 // every search_text(), one after another
  std::vector<std::uint32_t> ends;  // where each item's search text ends in `text`
  std::vector<std::uint32_t> runs;  // category stretch of each item, from 0

  void add(Item item);
  void reserve(std::size_t n);
  std::string_view search(std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(from, ends[i] - from);
  }
};

// Whether every word occurs in a search text; no words match everything.
bool matches_text(std::string_view search, const std::vector<std::string>& words);

}  // namespace sounds
