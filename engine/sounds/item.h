#pragma once
// One entry of the sound catalogue: everything that can go on a track or be auditioned has
// an id that the sound commands take.

#include <array>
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
// Which byte pairs occur in a text, folded into 256 bits. A word occurs in a text only when
// all of its pairs do, so a query rules most entries out without reading their texts.
struct Pairs {
  std::array<std::uint64_t, 4> bits{};

  static Pairs of(std::string_view text) noexcept;
  void add(const Pairs& other) noexcept;
  bool covers(const Pairs& other) const noexcept {
    return (bits[0] & other.bits[0]) == other.bits[0] && (bits[1] & other.bits[1]) == other.bits[1] &&
           (bits[2] & other.bits[2]) == other.bits[2] && (bits[3] & other.bits[3]) == other.bits[3];
  }
};

// The search texts lie one after another in one buffer, so that a query reads them in order
// rather than chasing one allocation per entry; `runs` numbers the stretches of neighbours
// that share a category (a listing then compares numbers, not the entries' texts).
struct ItemBlock {
  std::vector<Item> items;
  std::string text;                 // every search_text(), one after another
  std::vector<std::uint32_t> ends;  // where each item's search text ends in `text`
  std::vector<std::uint32_t> runs;  // category stretch of each item, from 0
  std::vector<Pairs> pairs;         // the byte pairs of each search text

  void add(Item item);
  void reserve(std::size_t n);
  std::string_view search(std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(from, ends[i] - from);
  }
};

// Whether every word occurs in a search text; no words match everything.
bool matches_text(std::string_view search, const std::vector<std::string>& words);
// The byte pairs of all the words: an entry whose pairs do not cover them cannot match.
Pairs pairs_of(const std::vector<std::string>& words) noexcept;

}  // namespace sounds
