#pragma once
// The word rules of preset search and its two scorers: cutting a request into words, the
// sound-word and category tables, ranking preset entries by words, sound words and likeness,
// and scoring one name read from a plugin's own browser. Pure; any thread.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/presets/descriptors.h"
#include "engine/presets/preset_ref.h"
#include "engine/presets/recipe.h"
#include "engine/presets/search_keys.h"

namespace presets::search {

// The text lower-cased as searches compare it (full Unicode folding; plain ASCII, the common
// case, byte by byte).
std::string fold(std::string_view text);

// The lower-cased alphanumeric words of a text, stop words left out (for queries)...
std::vector<std::string> tokens(std::string_view text);
// ...and all of them (for names and column texts read from a browser).
std::vector<std::string> words(std::string_view text);

// One sound word: the descriptor it speaks about, more (+1) or less (-1) of it, its weight.
struct Term {
  std::string_view word;
  std::string_view descriptor;
  float direction;
  float weight;
};
std::vector<Term> terms(std::string_view word);

// The word, or a word of its category, is one of the candidates, or begins one (aliases
// longer than 3 bytes only).
bool word_matches(std::string_view word, std::span<const std::string> candidates);

// Whether the word is an instrument category or one of its short forms and synonyms.
bool is_category_word(std::string_view word);

// A browser name's score for the query words: its own words count most, its row's extras less.
float name_score(const browse::Named& named, std::span<const std::string> query);

enum class Verdict { ok, failed, unknown };

struct Query {
  std::vector<std::string> words;
  struct Range {
    std::string descriptor;
    float low = 0, high = 0;
  };
  std::vector<Range> ranges;
  std::optional<descriptors::Desc> similar_to;
  std::optional<bool> instrument;  // none: either
};

// Each entry's percentile rank (0..1) of one descriptor among the heard entries that have a
// value for it, ties sharing their mean rank; 0.5 for the others and for a lone value.
std::vector<float> ranks(std::span<const std::optional<descriptors::Desc>> heard,
                         std::string_view descriptor);

// (entry index, score), best first; entries filtered out are not listed. `heard` has one
// description per entry, in the same order. The verdict is asked once per group of entries
// (one plugin, source, kind and instrument flag), of the group's first entry.
std::vector<std::pair<std::size_t, float>> rank(std::span<const PresetRef* const> entries,
                                                std::span<const std::optional<descriptors::Desc>> heard,
                                                const Query& query,
                                                const std::function<Verdict(const PresetRef&)>& verdict);
// The same with each entry's keys made beforehand (a KeyIndex kept with the list), one per
// entry in the same order: nothing is allocated per entry.
std::vector<std::pair<std::size_t, float>> rank(std::span<const PresetRef* const> entries,
                                                std::span<const Keys* const> keys,
                                                std::span<const std::optional<descriptors::Desc>> heard,
                                                const Query& query,
                                                const std::function<Verdict(const PresetRef&)>& verdict);

}  // namespace presets::search
