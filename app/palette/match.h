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

// The number of entries the palette keeps after ranking.
inline constexpr std::size_t k_max_ranked = 40;

}  // namespace app::palette
