/*
 * Judges whether a MIDI part reads as drums from three separate clues: its instrument, its track's
 * name and its notes. Names are cut into lowercased words and tested against a word list, while
 * notes are judged by ratios of pitch range, repetition and simultaneous hits. drum_reasons joins
 * whichever clues hold, and one is enough. The track and clip are only read.
 */
#include "engine/commands/drums.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/model/clip.h"
#include "engine/model/track.h"
#include "engine/util/unicode.h"

namespace commands {

namespace {

// Compared with whole lowercased words, so entries must be lowercase; hats matches because it is
// listed, not as a plural of hat.
constexpr std::array<std::string_view, 29> k_drum_words = {
    "drum", "drums", "kit",    "kick",    "snare",     "hat",      "hats", "hihat",      "hh",      "clap",
    "tom",  "toms",  "cymbal", "cymbals", "ride",      "crash",    "perc", "percussion", "shaker",  "tamb",
    "rim",  "beat",  "breaks", "battery", "ezdrummer", "superior", "bfd",  "drumkit",    "drumrack"};

bool drum_word(std::string_view word, std::size_t chars) {
  if (std::find(k_drum_words.begin(), k_drum_words.end(), word) != k_drum_words.end()) return true;
  return chars >= 4 && (word.starts_with("drum") || word.starts_with("perc"));
}

// Notes starting less than this many beats apart are struck together.
constexpr double k_together_beats = 0.01;

// The note reason: many notes on few pitches of the low drum range (35..59, where the kick,
// snare, toms and hats of a General MIDI kit sit), with different pitches struck together.
std::optional<std::string> note_reason(const std::vector<model::Note>& notes) {
  const std::size_t n = notes.size();
  if (n < 8) return std::nullopt;
  std::set<std::uint8_t> pitches;
  std::size_t in_range = 0;
  std::vector<std::pair<double, std::uint8_t>> onsets;
  onsets.reserve(n);
  for (const model::Note& note : notes) {
    pitches.insert(note.pitch);
    if (note.pitch >= 35 && note.pitch <= 59) ++in_range;
    onsets.emplace_back(note.start, note.pitch);
  }
  // Sorting by start lets both scans below walk outward from a note and stop at the first gap that
  // is too wide. A kick on 36 and a hat on 42 at one start each count, making together 2; one
  // pitch doubled adds nothing.
  std::sort(onsets.begin(), onsets.end());
  std::size_t together = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [start, pitch] = onsets[i];
    bool found = false;
    for (std::size_t j = i; j-- > 0 && start - onsets[j].first < k_together_beats && !found;)
      found = onsets[j].second != pitch;
    for (std::size_t j = i + 1; j < n && onsets[j].first - start < k_together_beats && !found; ++j)
      found = onsets[j].second != pitch;
    if (found) ++together;
  }
  const std::size_t d = pitches.size();
  // With 16 notes this takes 13 in range (130 >= 128), 4 struck together (40 >= 32) and at most 5
  // pitches (16 >= 15).
  if (d <= 8 && 10 * in_range >= 8 * n && 10 * together >= 2 * n && n >= 3 * d) {
    return "its " + std::to_string(n) + " notes use only " + std::to_string(d) +
           " pitches in the drum range, repeated, with different ones struck together";
  }
  return std::nullopt;
}

}  // namespace

bool looks_like_drums(std::string_view name) {
  const std::string lower = util::unicode_lower(name);
  std::size_t word_start = 0;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos <= lower.size();) {
    const std::size_t at = pos;
    // The end of the text counts as a separator so that the last word is tested too, and checking
    // it first keeps the decoder from reading there. Decoding moves pos past the separator, so
    // `at` holds where the word ended.
    const bool separator =
        pos == lower.size() || !util::is_letter_or_digit(util::next_code_point(lower, pos));
    if (!separator) {
      ++chars;
      continue;
    }
    if (drum_word(std::string_view(lower).substr(word_start, at - word_start), chars)) return true;
    if (at == lower.size()) break;
    word_start = pos;
    chars = 0;
  }
  return false;
}

std::optional<std::string> drum_reasons(const model::Track& track, const model::Clip& clip) {
  std::vector<std::string> reasons;
  // The instrument gives at most one reason: its name is tested only when its type lacks the pads
  // trait.
  if (const auto& inst = track.instrument) {
    if (dsp::builtin_has(inst->type, dsp::k_pads)) {
      reasons.push_back("its instrument, " + inst->name + ", plays a different sound on each key");
    } else if (looks_like_drums(inst->name)) {
      reasons.push_back("its instrument is " + inst->name);
    }
  }
  if (looks_like_drums(track.name)) reasons.push_back("the track is named " + track.name);
  if (auto notes = note_reason(clip.notes)) reasons.push_back(std::move(*notes));
  if (reasons.empty()) return std::nullopt;
  std::string out;
  for (const std::string& r : reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

}  // namespace commands
