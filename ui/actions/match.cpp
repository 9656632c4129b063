#include "ui/actions/match.h"

#include <algorithm>

#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace app::palette {
namespace {

// ASCII letters and digits only: every other byte, non-ASCII letters included, separates words.
bool alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters of `word` in order within `text` (both lower-cased). Adds to `sum` and returns true
// when the abbreviation is acceptable.
bool letters_in_order(std::string_view word, std::string_view text, int& sum) {
  std::size_t from = 0, prev = 0, chars = 0, starts = 0;
  long gap = 0;
  std::size_t wpos = 0;
  char32_t first = 0;
  while (wpos < word.size()) {
    const std::size_t cstart = wpos;
    const char32_t c = util::next_code_point(word, wpos);
    const std::string_view letter = word.substr(cstart, wpos - cstart);
    const std::size_t at = text.find(letter, from);
    if (at == std::string_view::npos) return false;
    if (chars == 0) first = c;
    if (at == 0 || !alnum(static_cast<unsigned char>(text[at - 1]))) ++starts;
    if (chars > 0) gap += static_cast<long>(at) - static_cast<long>(prev) - 1;
    prev = at;
    from = at + letter.size();
    ++chars;
  }
  if (chars < 2 || 2 * starts < chars || gap > 6 * static_cast<long>(word.size())) return false;
  // Some alphanumeric run of the text must begin with the word's first character.
  bool run_start = false;
  if (first < 0x80 && alnum(static_cast<unsigned char>(first))) {
    for (std::size_t i = 0; i < text.size() && !run_start; ++i)
      run_start = static_cast<char32_t>(static_cast<unsigned char>(text[i])) == first &&
                  (i == 0 || !alnum(static_cast<unsigned char>(text[i - 1])));
  }
  if (!run_start) return false;
  sum += 14 * static_cast<int>(starts) - static_cast<int>(std::min<long>(gap, 40)) + 30;
  return true;
}

// `text` lower-cased, appended to `out` (whose capacity is kept between calls): ASCII bytes
// in one tight loop over the reserved bytes, each run of other bytes through the full
// Unicode lower-casing. This is most of the palette's time per keystroke.
void append_lower(std::string& out, std::string_view text) {
  std::size_t n = out.size();
  out.resize(n + text.size());
  char* d = out.data();
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      d[n++] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
    // Lower case may be longer than the original: finish with appends from here on.
    out.resize(n);
    out += util::unicode_lower(text.substr(i, j - i));
    n = out.size();
    out.resize(n + (text.size() - j));
    d = out.data();
    i = j;
  }
  out.resize(n);
}

void lower_into(std::string& out, std::string_view text) {
  out.clear();
  append_lower(out, text);
}

Match match_lowered(const std::vector<std::string>& words, std::string_view lower);

}  // namespace

std::vector<std::string> query_words(std::string_view query) {
  const std::string lower = util::unicode_lower(query);
  std::vector<std::string> words;
  // Split at Unicode white space (a no-break or ideographic space separates words too).
  std::size_t start = 0, pos = 0;
  while (pos < lower.size()) {
    const std::size_t at = pos;
    if (util::is_white_space(util::next_code_point(lower, pos))) {
      if (at > start) words.emplace_back(lower.substr(start, at - start));
      start = pos;
    }
  }
  if (lower.size() > start) words.emplace_back(lower.substr(start));
  return words;
}

Match match_score(const std::vector<std::string>& words, std::string_view text) {
  // One buffer per thread: the scorer runs thousands of times a frame without allocating.
  thread_local std::string lower;
  lower_into(lower, text);
  return match_lowered(words, lower);
}

namespace {

// `match_score` over a text already lower-cased.
Match match_lowered(const std::vector<std::string>& words, std::string_view lower) {
  const int length_cost = static_cast<int>(lower.size() / 8);
  int sum = 0;
  const std::string_view t = lower;
  for (const std::string& word : words) {
    const std::size_t i = t.find(word);
    if (i != std::string_view::npos) {
      if (i == 0)
        sum += 190;
      else
        sum += (alnum(static_cast<unsigned char>(t[i - 1])) ? 100 : 160) -
               static_cast<int>(std::min<std::size_t>(i, 40));
      continue;
    }
    if (!letters_in_order(word, t, sum)) return {false, 0};
  }
  return {true, sum - length_cost};
}

}  // namespace

bool score_entry(const std::vector<std::string>& words, std::string_view label, std::string_view group,
                 std::string_view keywords, bool unavailable, int base, int& score) {
  // One slot kept per thread: the rule lives in the cached form alone.
  thread_local LowerCache cache;
  return score_entry_cached(cache, 0, words, label, group, keywords, unavailable, base, score);
}

bool score_entry_cached(LowerCache& cache, std::size_t slot, const std::vector<std::string>& words,
                        std::string_view label, std::string_view group, std::string_view keywords,
                        bool unavailable, int base, int& score) {
  if (words.empty()) {
    score = base;
    return true;
  }
  if (cache.slots.size() <= slot) cache.slots.resize(slot + 1);
  LowerCache::Slot& c = cache.slots[slot];
  if (c.label != label) {
    c.label.assign(label);
    lower_into(c.lower_label, label);
    c.has_all = false;
  }
  if (c.group != group || c.keywords != keywords) {
    c.group.assign(group);
    c.keywords.assign(keywords);
    c.has_all = false;
  }
  int m = 0;
  if (const Match on_label = match_lowered(words, c.lower_label); on_label.matched) {
    m = on_label.score + 40;
  } else {
    if (!c.has_all) {
      c.lower_all = c.lower_label;
      c.lower_all.push_back(' ');
      append_lower(c.lower_all, group);
      c.lower_all.push_back(' ');
      append_lower(c.lower_all, keywords);
      c.has_all = true;
    }
    const Match on_all = match_lowered(words, c.lower_all);
    if (!on_all.matched) return false;
    m = on_all.score;
  }
  score = base + m - (unavailable ? 25 : 0);
  return true;
}

}  // namespace app::palette
