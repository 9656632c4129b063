/*
 * Turns a free-text sound request into words and scores presets against them. A word can play two
 * parts: text to look for in a preset's keys and, through the TERMS table, a wish for more or less
 * of a measured descriptor. The main rank() first makes a percentile table for each descriptor the
 * words name, then walks the entries once, dropping those that fail a filter and summing word,
 * descriptor and likeness scores for the rest. name_score() does a simpler sum for browser names,
 * where category aliases match as well. Comparisons are byte by byte, so both sides must have gone
 * through fold().
 */
#include "engine/presets/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace presets::search {
namespace {

// Compared with whole folded words in tokens(), so entries have to be lower case. The size is
// spelled out: a longer list does not compile until the 48 is raised with it.
constexpr std::array<std::string_view, 48> k_stop_words = {
    "a",        "an",      "the",     "me",     "my",      "in",   "of",   "with",      "sound", "sounds",
    "sounding", "preset",  "presets", "plugin", "plugins", "some", "find", "something", "like",  "that",
    "is",       "for",     "on",      "this",   "put",     "use",  "give", "and",       "kind",  "sort",
    "one",      "really",  "very",    "bit",    "little",  "more", "less", "i",         "want",  "need",
    "patch",    "patches", "from",    "to",     "please",  "any",  "it",   "get"};

// A word may have several rows, as pad and long do; terms() returns them all and each adds to the
// score. rank() reads only the sign of the direction, so strength belongs in the weight. Giving a
// word its first row also changes how rank() treats it: it is no longer a text that an entry must
// contain.
constexpr Term TERMS[] = {
    {"dark", "brightness", -1, 1},
    {"darker", "brightness", -1, 1},
    {"warm", "brightness", -1, 0.6F},
    {"mellow", "brightness", -1, 0.8F},
    {"muffled", "brightness", -1, 1},
    {"bright", "brightness", 1, 1},
    {"brighter", "brightness", 1, 1},
    {"airy", "brightness", 1, 0.8F},
    {"crisp", "brightness", 1, 0.8F},
    {"shiny", "brightness", 1, 0.8F},
    {"wide", "width", 1, 1},
    {"wider", "width", 1, 1},
    {"stereo", "width", 1, 0.8F},
    {"huge", "width", 1, 0.5F},
    {"mono", "width", -1, 1},
    {"narrow", "width", -1, 1},
    {"punchy", "attack_ms", -1, 1},
    {"snappy", "attack_ms", -1, 1},
    {"tight", "attack_ms", -1, 0.7F},
    {"plucky", "sustain", -1, 1},
    {"pluck", "sustain", -1, 0.8F},
    {"stab", "sustain", -1, 0.6F},
    {"short", "sustain", -1, 0.8F},
    {"slow", "attack_ms", 1, 1},
    {"swell", "attack_ms", 1, 1},
    {"soft", "attack_ms", 1, 0.5F},
    {"pad", "attack_ms", 1, 0.5F},
    {"pad", "sustain", 1, 0.5F},
    {"sustained", "sustain", 1, 1},
    {"long", "sustain", 1, 0.6F},
    {"long", "tail_s", 1, 0.6F},
    {"deep", "low_end", 1, 1},
    {"sub", "low_end", 1, 1},
    {"heavy", "low_end", 1, 0.7F},
    {"fat", "low_end", 1, 0.7F},
    {"bass", "low_end", 1, 0.6F},
    {"boomy", "low_end", 1, 0.8F},
    {"thin", "low_end", -1, 1},
    {"gritty", "noisiness", 1, 1},
    {"dirty", "noisiness", 1, 1},
    {"distorted", "noisiness", 1, 1},
    {"crunchy", "noisiness", 1, 0.8F},
    {"noisy", "noisiness", 1, 1},
    {"harsh", "noisiness", 1, 0.8F},
    {"aggressive", "noisiness", 1, 0.6F},
    {"clean", "noisiness", -1, 1},
    {"pure", "noisiness", -1, 1},
    {"smooth", "noisiness", -1, 0.6F},
    {"moving", "movement", 1, 1},
    {"evolving", "movement", 1, 1},
    {"animated", "movement", 1, 1},
    {"wobble", "movement", 1, 1},
    {"wobbly", "movement", 1, 1},
    {"pulsing", "movement", 1, 0.8F},
    {"static", "movement", -1, 1},
    {"steady", "movement", -1, 0.8F},
    {"percussive", "pitched", -1, 1},
    {"tonal", "pitched", 1, 1},
    {"melodic", "pitched", 1, 0.6F},
    {"loud", "loudness_db", 1, 0.6F},
    {"quiet", "loudness_db", -1, 0.6F},
    {"roomy", "tail_s", 1, 0.8F},
    {"spacious", "tail_s", 1, 0.8F},
    {"dry", "tail_s", -1, 0.8F},
};

// Each key also stands among its own aliases, so a search of the aliases alone finds it.
struct Category {
  std::string_view key;
  std::span<const std::string_view> aliases;
};

// An alias of up to 3 bytes matches whole words only, so pads has to be listed beside pad; atmos
// is longer and also takes in atmospheric.
constexpr std::string_view k_pad[] = {"pad", "pd", "pads", "atmosphere", "atmos", "ambient"};
// sub is a sound word too and, being an alias and not a key, earns the lower sound-word points in
// name_score(), while bass earns the full ones.
constexpr std::string_view k_bass[] = {"bass", "bs", "ba", "sub", "808", "reese"};
constexpr std::string_view k_lead[] = {"lead", "ld", "leads"};
constexpr std::string_view k_pluck[] = {"pluck", "pl", "plk", "plucks"};
constexpr std::string_view k_keys[] = {"keys", "key", "ky", "kys", "piano", "ep", "rhodes", "organ"};
constexpr std::string_view k_arp[] = {"arp", "arpeggio", "seq", "sq", "sequence"};
constexpr std::string_view k_chord[] = {"chord", "chords", "ch", "chd", "stab"};
constexpr std::string_view k_fx[] = {"fx", "sfx", "riser", "impact", "noise"};
constexpr std::string_view k_drum[] = {"drum", "drums", "dr", "kick", "kik", "snare", "hat", "perc"};
constexpr std::string_view k_bell[] = {"bell", "bl", "bells", "mallet"};
constexpr std::string_view k_synth[] = {"synth", "syn", "sy"};
constexpr std::string_view k_vocal[] = {"vox", "vocal", "voc", "choir", "vx"};
constexpr std::string_view k_brass[] = {"brass", "br", "horn"};
constexpr std::string_view k_string[] = {"string", "strings", "str"};

// The instrument categories, each with its short forms and synonyms; no alias is in two rows.
constexpr Category CATEGORIES[] = {
    {"pad", k_pad},     {"bass", k_bass},   {"lead", k_lead},   {"pluck", k_pluck},   {"keys", k_keys},
    {"arp", k_arp},     {"chord", k_chord}, {"fx", k_fx},       {"drum", k_drum},     {"bell", k_bell},
    {"synth", k_synth}, {"vocal", k_vocal}, {"brass", k_brass}, {"string", k_string},
};

// Words that name a kind of sound. In rank() the flag matters to those that also have TERMS rows
// (pad, sub, bass, stab, pluck): finding them in the text then counts in full and missing them
// halves the descriptor part.
constexpr std::array<std::string_view, 22> k_kind_words = {
    "pad",  "hat",   "arp",   "sub",   "fx",    "bass",  "stab",  "lead",  "keys",   "bell",    "drum",
    "kick", "pluck", "organ", "drums", "snare", "brass", "choir", "drone", "string", "strings", "texture"};

// Keys alone, not aliases: bass is one, reese is not. name_score() relies on the difference.
bool is_category_key(std::string_view w) {
  for (const Category& c : CATEGORIES) {
    if (c.key == w) return true;
  }
  return false;
}

// Descriptor scales of the likeness distance.
float likeness_scale(std::string_view name) {
  // A difference is divided by its scale, so 200 ms of attack weighs as much as 24 dB of loudness
  // or 0.3 of width. Undivided, attack_ms would drown the descriptors that move within about one
  // unit.
  if (name == "width") return 0.3F;
  if (name == "tail_s") return 2.0F;
  if (name == "attack_ms") return 200.0F;
  if (name == "loudness_db") return 24.0F;
  return 1.0F;
}

}  // namespace

std::string fold(std::string_view text) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // for ASCII.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return util::ascii_lower(text);
  return util::unicode_lower(text);
}

// Cuts at every code point that is neither letter nor digit, so "Fat-Bass 02" gives fat, bass and
// 02. Empty words are not produced, whatever separators lead, trail or repeat.
std::vector<std::string> words(std::string_view text) {
  const std::string low = fold(text);
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t pos = 0; pos < low.size();) {
    // next_code_point() moves pos past the code point, so its start is kept here to copy all of
    // its bytes.
    const std::size_t at = pos;
    const char32_t cp = util::next_code_point(low, pos);
    if (util::is_letter_or_digit(cp)) {
      cur.append(low, at, pos - at);
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next word grows
      // in it.
      cur.clear();
    }
  }
  // The last word has no separator after it to push it out.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// "a warm pad sound" leaves warm and pad. A text made of stop words alone gives an empty list.
std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out = words(text);
  std::erase_if(out, [](const std::string& w) {
    return std::find(k_stop_words.begin(), k_stop_words.end(), w) != k_stop_words.end();
  });
  return out;
}

// Exact comparison, so the word must be folded already. The copied rows hold views of string
// literals and stay valid after the call. An empty result marks a word that is not a sound word.
std::vector<Term> terms(std::string_view word) {
  std::vector<Term> out;
  for (const Term& t : TERMS) {
    if (t.word == word) out.push_back(t);
  }
  return out;
}

bool word_matches(std::string_view word, std::span<const std::string> candidates) {
  // A word of no category is treated as a row with itself as the one alias, so the loop below
  // serves both cases.
  const std::string_view alone[] = {word};
  std::span<const std::string_view> aliases = alone;
  for (const Category& c : CATEGORIES) {
    if (std::find(c.aliases.begin(), c.aliases.end(), word) != c.aliases.end()) {
      aliases = c.aliases;
      break;
    }
  }
  for (const std::string& cand : candidates) {
    for (std::string_view a : aliases) {
      // The length limit keeps short forms from matching by accident: as a prefix, "ba" would
      // match "bank" and "pl" would match "play". "bass" has 4 bytes and so matches "bassline".
      if (cand == a ||
          (a.size() > 3 && cand.size() >= a.size() && std::string_view(cand).substr(0, a.size()) == a))
        return true;
    }
  }
  return false;
}

bool is_category_word(std::string_view word) {
  for (const Category& c : CATEGORIES) {
    if (std::find(c.aliases.begin(), c.aliases.end(), word) != c.aliases.end()) return true;
  }
  return is_category_key(word);
}

// Adds up the points of each query word; a word that matches nowhere adds nothing and does not
// rule the name out, unlike a plain word in rank().
float name_score(const browse::Named& named, std::span<const std::string> query) {
  const std::vector<std::string> name_words = words(named.name);
  std::vector<std::string> extra_words;
  for (const std::string& e : named.extras) {
    for (std::string& w : words(e)) extra_words.push_back(std::move(w));
  }
  float score = 0.0F;
  for (const std::string& q : query) {
    // A sound word describes more than it names, so it earns half the points, unless it is a
    // category key such as pad or bass.
    const bool sound = !terms(q).empty() && !is_category_key(q);
    if (word_matches(q, name_words)) {
      // For the query warm, pad, the name "Warm Pad 3" scores 1.5 + 3 = 4.5. "Warm 3" with the
      // extra "Pads" scores 1.5 + 2 = 3.5.
      score += sound ? 1.5F : 3.0F;
    } else if (word_matches(q, extra_words)) {
      score += sound ? 1.0F : 2.0F;
    }
  }
  return score;
}

std::vector<float> ranks(std::span<const std::optional<descriptors::Desc>> heard,
                         std::string_view descriptor) {
  std::vector<std::pair<std::size_t, float>> values;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (!heard[i]) continue;
    // A measure that is not a number has no place in the order; it counts as no value.
    if (const auto v = heard[i]->get(descriptor); v && !std::isnan(*v)) values.emplace_back(i, *v);
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // Entries without a value keep this middle rank, so they are neither favoured nor punished.
  std::vector<float> out(heard.size(), 0.5F);
  const std::size_t n = values.size();
  // A run of ties is measured from its first value, not from neighbour to neighbour, so many tiny
  // steps cannot chain distant values into one tie.
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a;
    while (b + 1 < n && std::fabs(values[b + 1].second - values[a].second) <= 1e-6F) ++b;
    // The values 1, 2, 2, 5 get the ranks 0, 0.5, 0.5 and 1: the tie spans places 1 and 2, and 1.5
    // / 3 = 0.5. A lone value is set apart because n - 1 would be a division by zero.
    const float value = n == 1 ? 0.5F : static_cast<float>(a + b) / 2.0F / static_cast<float>(n - 1);
    for (std::size_t k = a; k <= b; ++k) out[values[k].first] = value;
    a = b + 1;
  }
  return out;
}

std::vector<std::pair<std::size_t, float>> rank(std::span<const PresetRef* const> entries,
                                                std::span<const std::optional<descriptors::Desc>> heard,
                                                const Query& query,
                                                const std::function<Verdict(const PresetRef&)>& verdict) {
  // The key pointers point into this local index, which has to live until the other overload
  // returns; the result holds entry numbers and scores only.
  const KeyIndex index(entries);
  std::vector<const Keys*> keys;
  keys.reserve(entries.size());
  for (const Keys& k : index.keys()) keys.push_back(&k);
  return rank(entries, keys, heard, query, verdict);
}

std::vector<std::pair<std::size_t, float>> rank(std::span<const PresetRef* const> entries,
                                                std::span<const Keys* const> keys,
                                                std::span<const std::optional<descriptors::Desc>> heard,
                                                const Query& query,
                                                const std::function<Verdict(const PresetRef&)>& verdict) {
  // Percentile of each entry per descriptor the query's sound words name, over the whole list.
  std::map<std::string, std::vector<float>, std::less<>> pct;
  for (const std::string& w : query.words) {
    for (const Term& t : terms(w)) {
      // Words that speak of the same descriptor share one table.
      if (pct.contains(t.descriptor)) continue;
      // Descriptions beyond the entry list are cut off so they cannot shift the ranks; where there
      // are too few, the table is filled up with 0.5 and can be read at any entry number.
      std::vector<float> p = ranks(heard.first(std::min(heard.size(), entries.size())), t.descriptor);
      p.resize(entries.size(), 0.5F);
      pct.emplace(std::string(t.descriptor), std::move(p));
    }
  }
  // Per query word, once: its sound-word rows, whether it is a kind word, and the percentile
  // table of each row.
  struct Word {
    const std::string* text;
    std::vector<Term> rows;
    std::vector<const std::vector<float>*> pct;
    bool kind;
  };
  std::vector<Word> qwords;
  for (const std::string& w : query.words) {
    Word q{&w, terms(w), {}, std::find(k_kind_words.begin(), k_kind_words.end(), w) != k_kind_words.end()};
    // The lookup cannot fail, as the loop above made a table for each row of each query word.
    // Pointers to map values stay valid when other keys are inserted.
    for (const Term& row : q.rows) q.pct.push_back(&pct.find(row.descriptor)->second);
    qwords.push_back(std::move(q));
  }
  // The verdict of each group, asked at its first entry; a list's entries of one group mostly
  // come together, so the last group is kept at hand.
  std::unordered_map<const Group*, Verdict> verdicts;
  // Null equals no entry's group, so the first entry to get this far asks for its verdict.
  const Group* last_group = nullptr;
  Verdict last_verdict = Verdict::unknown;
  std::vector<std::pair<std::size_t, float>> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Keys& k = *keys[i];
    const std::optional<descriptors::Desc>& h = i < heard.size() ? heard[i] : std::nullopt;
    // Tested before the verdict, so no check is asked for a group the query leaves out anyway.
    if (query.instrument && *query.instrument != k.group->instrument) continue;
    if (k.group != last_group) {
      auto [at, fresh] = verdicts.try_emplace(k.group, Verdict::unknown);
      if (fresh) at->second = verdict(*entries[i]);
      last_group = k.group;
      last_verdict = at->second;
    }
    const Verdict v = last_verdict;
    // Only a failed verdict drops an entry; an unknown one merely goes without the bonus below.
    if (v == Verdict::failed) continue;
    if (!query.ranges.empty()) {
      // A range cannot be shown to hold for an entry that was not heard, so such an entry is left
      // out.
      if (!h) continue;
      bool inside = true;
      for (const Query::Range& r : query.ranges) {
        const auto value = h->get(r.descriptor);
        // Written as the bounds hold, so a value that is not a number is outside every range.
        if (!value || !(r.low <= *value && *value <= r.high)) inside = false;
      }
      if (!inside) continue;
    }
    const std::string_view name = k.name, folders = k.place, plugin = k.group->plugin;
    float total = 0.0F;
    bool skipped = false;
    for (const Word& q : qwords) {
      const std::string& w = *q.text;
      // The best place found counts, not the sum of places. This is a plain substring search
      // without category aliases: bass is found inside "contrabass", but pad does not find
      // "atmosphere".
      float t = name.find(w) != std::string_view::npos      ? 3.0F
                : folders.find(w) != std::string_view::npos ? 2.0F
                : plugin.find(w) != std::string_view::npos  ? 1.5F
                                                            : 0.0F;
      const std::vector<Term>& rows = q.rows;
      if (rows.empty()) {
        // A word with no sound meaning must occur somewhere in the keys, or the whole entry is
        // dropped.
        if (t == 0.0F) {
          skipped = true;
          break;
        }
      } else {
        float s = 0.0F;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          // An entry that was not heard gets a little less than the middle 0.5, so a heard entry
          // of average value goes ahead of it.
          float f = 0.4F;
          if (h) {
            const float p = (*q.pct[r])[i];
            f = rows[r].direction > 0 ? p : 1.0F - p;
          }
          s += 2.0F * rows[r].weight * f;
        }
        if (q.kind) {
          // For bass (weight 0.6) at low_end percentile 0.8, s is 0.96: with the word in the name
          // the entry gets 3.96, without it 0.48.
          t = t > 0 ? t + s : s / 2.0F;
        } else {
          // For an adjective the sound outweighs the text. With bright at percentile 0.9, s is
          // 1.8, and the word in the name adds 1.5 to make 3.3.
          t = t / 2.0F + s;
        }
      }
      total += t;
    }
    if (skipped) continue;
    if (query.similar_to) {
      if (!h) continue;
      float d2 = 0.0F;
      for (std::string_view name_d : {"brightness", "attack_ms", "sustain", "low_end", "width", "movement",
                                      "noisiness", "pitched", "loudness_db", "tail_s"}) {
        // A value missing on either side counts as 0.
        const float diff = (query.similar_to->get(name_d).value_or(0.0F) - h->get(name_d).value_or(0.0F)) /
                           likeness_scale(name_d);
        d2 += diff * diff;
      }
      // Falls from 4 at distance 0 to 1 at distance 1 and stays above zero, so likeness reorders
      // entries but filters none by its size.
      total += 4.0F / (3.0F * std::sqrt(d2) + 1.0F);
    }
    float score = total;
    if (h) score += 0.25F;
    if (v == Verdict::ok) score += 0.25F;
    out.emplace_back(i, score);
  }
  // Stable, so entries with equal scores keep the order of the list.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

}  // namespace presets::search
