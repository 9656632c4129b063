#pragma once
// The search scorer shared by every search box (palette, device picker, sound and plugin
// browsers), and the palette's ranking. Pure functions; main thread in practice, no state.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app::palette {

struct Match {
  bool matched = false;
  int score = 0;  // may be negative
  bool operator==(const Match&) const = default;
};

// The query trimmed, lower-cased (full Unicode) and split at white space; no empty words.
std::vector<std::string> query_words(std::string_view query);

// Whether every word is found in `text` (as a substring, or as letters in order most of which
// begin words) and how well: start-of-text hits score most, each 8 bytes of text cost a point.
// No words: matched, scored by length alone. Lower-cases into a per-thread buffer, so it does
// not allocate once warm.
Match match_score(const std::vector<std::string>& words, std::string_view text);

// The palette's rule over one offer: the label alone (+40), else label, group and keywords
// joined by blanks; unavailable offers lose 25. No words: the base score unchanged. Returns
// whether the offer matched, with its score in `score`.
bool score_entry(const std::vector<std::string>& words, std::string_view label, std::string_view group,
                 std::string_view keywords, bool unavailable, int base, int& score);

// Lower-cased forms of offers' texts kept between calls under an offer number. The palette's
// offers hardly change between keystrokes, so each text is lowered once while it stays the
// same; a text that changed under its number is lowered again.
struct LowerCache {
  struct Slot {
    std::string label, group, keywords;  // as given
    std::string lower_label, lower_all;  // lower_all: label, group and keywords joined by blanks
    bool has_all = false;
  };
  std::vector<Slot> slots;
};

// score_entry with the lowered texts of offer `slot` taken from (and kept in) `cache`.
bool score_entry_cached(LowerCache& cache, std::size_t slot, const std::vector<std::string>& words,
                        std::string_view label, std::string_view group, std::string_view keywords,
                        bool unavailable, int base, int& score);

// The number of entries the palette keeps after ranking.
inline constexpr std::size_t k_max_ranked = 40;

}  // namespace app::palette
