/*
 * Tries each distinct pitch class as the root, spells the others as chord tones above it and keeps
 * the name with the lowest score. Naming played notes runs that search over all pitch classes and,
 * when the bass pitch class sounds once, also over the notes without it, so a chord over a foreign
 * bass can win. The two readings share nothing but the score scale, which settles the choice.
 */
#include "engine/theory/identify.h"

#include <algorithm>

#include "engine/theory/chord.h"

namespace theory {

std::optional<NamedChord> best_name(const std::vector<std::uint8_t>& pcs, int bass, int penalty) {
  std::vector<std::uint8_t> set = pcs;
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  if (set.size() < 2) return std::nullopt;
  std::optional<NamedChord> best;
  for (const std::uint8_t root : set) {
    bool in[12] = {};
    for (const std::uint8_t pc : set) in[wrap(pc - root, 12)] = true;
    const bool third = in[3] || in[4];
    const bool major_third = in[4];
    const bool seventh = in[10] || in[11];
    const bool fifth = in[7];
    const bool dim = in[3] && in[6] && !in[7];
    Tones tones = {{1, 0}};
    for (int i = 1; i < 12; ++i) {
      if (!in[i]) continue;
      switch (i) {
        case 1:
          tones.push_back({9, -1});
          break;
        case 2:
          // Beside a third this tone is a ninth; without one it stands in for the third as a sus2.
          // Five semitones split the same way into eleventh and sus4.
          tones.push_back(third ? Tone{9, 0} : Tone{2, 0});
          break;
        case 3:
          tones.push_back(major_third ? Tone{9, 1} : Tone{3, -1});
          break;
        case 4:
          tones.push_back({3, 0});
          break;
        case 5:
          tones.push_back(third ? Tone{11, 0} : Tone{4, 0});
          break;
        case 6:
          tones.push_back(fifth ? Tone{11, 1} : Tone{5, -1});
          break;
        case 7:
          tones.push_back({5, 0});
          break;
        case 8:
          tones.push_back(fifth ? Tone{13, -1} : major_third ? Tone{5, 1} : Tone{13, -1});
          break;
        case 9:
          // Nine semitones have three readings: in C Eb Gb A they are a diminished seventh, in C E
          // G A a sixth, and beside a seventh a thirteenth.
          if (dim && !in[10]) {
            tones.push_back({7, -2});
          } else {
            tones.push_back(seventh ? Tone{13, 0} : Tone{6, 0});
          }
          break;
        case 10:
          tones.push_back({7, -1});
          break;
        case 11:
          tones.push_back({7, 0});
          break;
      }
    }
    normalise(tones);
    const std::string suffix = canonical_suffix(tones);
    const bool slash = root != bass;
    // Lower is simpler. "m7" with third and fifth on its own bass scores 2 * 2 = 4, and over
    // another bass 8.
    const int score =
        2 * static_cast<int>(suffix.size()) + (third ? 0 : 6) + (!fifth && !dim ? 3 : 0) + (slash ? 4 : 0) +
        (suffix.find("add") != std::string::npos || suffix.find("no5") != std::string::npos ? 3 : 0) +
        penalty;
    // On a tie the earlier root stays, which is the lower pitch class because the set is sorted.
    if (best && score >= best->score) continue;
    std::string name = FLAT_NAMES[root].name() + suffix;
    if (slash) name += "/" + FLAT_NAMES[static_cast<std::size_t>(bass)].name();
    best = NamedChord{score, std::move(name)};
  }
  return best;
}

std::optional<std::string> identify(const std::vector<std::uint8_t>& notes) {
  if (notes.empty()) return std::nullopt;
  const std::uint8_t lowest = *std::min_element(notes.begin(), notes.end());
  const int bass = lowest % 12;
  std::vector<std::uint8_t> pcs;
  std::vector<std::uint8_t> others;
  int bass_notes = 0;
  for (const std::uint8_t note : notes) {
    pcs.push_back(static_cast<std::uint8_t>(note % 12));
    if (note % 12 == bass) {
      ++bass_notes;
    } else {
      others.push_back(static_cast<std::uint8_t>(note % 12));
    }
  }
  const auto whole = best_name(pcs, bass, 0);
  std::optional<NamedChord> upper;
  // The bass is not among these notes, so each reading pays 4 for the slash and 4 as penalty. The
  // size counts doubled notes too.
  if (bass_notes == 1 && others.size() > 2) upper = best_name(others, bass, 4);
  if (whole && upper) return upper->score < whole->score ? upper->name : whole->name;
  if (whole) return whole->name;
  if (upper) return upper->name;
  return std::nullopt;
}

}  // namespace theory
