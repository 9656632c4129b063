/*
 * Ranks a set's chords as followers of a given chord. suggest() adds up root motion, function
 * change, resolutions, shared tones and how often the genre's progressions make the same move,
 * then sorts and scales the sums so that they compare with the best. Each candidate begins with
 * the reason of its root motion, and later, more specific rules overwrite it.
 */
#include "engine/current/suggest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "engine/current/library.h"
#include "engine/theory/roman.h"
#include "engine/util/rounding.h"

namespace current::suggest {

namespace {

struct Motion {
  double base;
  const char* reason;
};

// Indexed by the semitones from the previous root up to the candidate's, modulo 12: G to C is 0 -
// 7 = -5, wrapped to 5, a fifth down.
constexpr std::array<Motion, 12> k_motion = {{{0.25, "same root, new colour"},
                                              {0.35, "root up a half step"},
                                              {0.6, "root up a step"},
                                              {0.45, "root up a third"},
                                              {0.45, "root up a third"},
                                              {1.0, "root down a fifth"},
                                              {0.15, "tritone away"},
                                              {0.5, "root up a fifth (plagal)"},
                                              {0.7, "root down a third"},
                                              {0.7, "root down a third"},
                                              {0.55, "root down a step"},
                                              {0.4, "root down a half step"}}};

// Rows: the previous chord's group; columns: the candidate's.
constexpr std::array<std::array<double, 4>, 4> k_function_bonus = {
    {{0.05, 0.3, 0.12, 0}, {0.15, 0, 0.35, 0}, {0.45, -0.1, 0, 0}, {0, 0, 0, 0}}};

constexpr double k_resolution = 0.6;
constexpr double k_deceptive = 0.2;
constexpr double k_shared_pc = 0.05;
constexpr double k_genre_weight = 0.8;
constexpr double k_colour_penalty = 0.12;
// A threshold on a move's share in the genre, not a score: it only changes the reason.
constexpr double k_staple = 0.25;

using Stats = std::map<std::pair<int, int>, double>;

// How often the progressions of a genre move from one root degree to another.
Stats genre_stats(const std::string& genre) {
  std::map<std::pair<int, int>, int> count;
  std::map<int, int> leaving;
  const std::string g = library::norm(genre);
  for (const library::ProgDef& prog : library::progressions()) {
    if (library::norm(prog.genre) != g) continue;
    const auto chords = collect_from_chords(prog.chords, prog.key);
    const int tonic = prog.key.tonic.pc();
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const int a = theory::wrap(chords[i].first.root.pc() - tonic, 12);
      // The last chord leads back to the first, as in a loop. Moves that keep the root are left
      // out of both counts, so the shares leaving a degree add up to 1: three moves to one degree
      // and one to another give 0.75 and 0.25.
      const int b = theory::wrap(chords[(i + 1) % chords.size()].first.root.pc() - tonic, 12);
      if (a == b) continue;
      ++count[{a, b}];
      ++leaving[a];
    }
  }
  Stats out;
  for (const auto& [move, n] : count) out[move] = static_cast<double>(n) / leaving[move.first];
  return out;
}

int shared_pcs(const theory::ChordSym& a, const theory::ChordSym& b) {
  const std::vector<std::uint8_t> x = a.pcs();
  const std::vector<std::uint8_t> y = b.pcs();
  return static_cast<int>(std::count_if(
      x.begin(), x.end(), [&](std::uint8_t pc) { return std::find(y.begin(), y.end(), pc) != y.end(); }));
}

}  // namespace

int function_group(const theory::ChordSym& chord, const theory::Key& key) {
  // Diminished chords count as dominant whatever their root, but those with a minor seventh are
  // judged by root below.
  if (chord.is_diminished() && !chord.has({7, -1})) return 2;
  switch (theory::wrap(chord.root.pc() - key.tonic.pc(), 12)) {
    case 0:
    case 3:
    case 9:
      return 0;
    case 4:
      // On the third degree a major third with a minor seventh acts as a dominant, as E7 does in
      // C; other chords there count as tonic.
      return chord.has({3, 0}) && chord.has({7, -1}) ? 2 : 0;
    case 7:
    case 11:
      return 2;
    case 10:
      return key.row().minor_type() ? 2 : 1;
    case 6:
      return 3;
    default:
      return 1;
  }
}

std::vector<Suggestion> suggest(const library::SetDef& set, const theory::Key& key, const theory::ChordSym& x,
                                std::size_t count) {
  const library::SetChords chords = set.chords(key);
  // These point into chords, which must stay alive and unchanged through the loop. Main chords go
  // in first, so an index of 7 or more means a colour chord.
  std::vector<std::pair<const theory::ChordSym*, unsigned>> candidates;
  for (const theory::ChordSym& c : chords.main)
    candidates.emplace_back(&c, static_cast<unsigned>(candidates.size()));
  for (const theory::ChordSym& c : chords.colour)
    candidates.emplace_back(&c, static_cast<unsigned>(candidates.size()));

  const Stats stats = genre_stats(set.genre);
  const int r = x.root.pc();
  const int tonic = key.tonic.pc();
  const int d = theory::wrap(r - tonic, 12);
  const int gx = function_group(x, key);
  const bool x_dominant7 = x.has({3, 0}) && x.has({7, -1});
  const bool minor_family = key.row().minor_type();

  std::vector<Suggestion> out;
  for (const auto& [c, index] : candidates) {
    // Only the identical chord is skipped; another chord on the same root stays a candidate.
    if (c->root.pc() == r && c->suffix == x.suffix && c->bass == x.bass) continue;
    const int iv = theory::wrap(c->root.pc() - r, 12);
    double score = k_motion[static_cast<std::size_t>(iv)].base;
    std::string reason = k_motion[static_cast<std::size_t>(iv)].reason;
    // G7 to C in C major: 1.0 for the motion, 0.45 from dominant to tonic, 0.6 for the resolution
    // and 0.05 for the shared G make 2.1 before the genre's share.
    score +=
        k_function_bonus[static_cast<std::size_t>(gx)][static_cast<std::size_t>(function_group(*c, key))];
    if (x_dominant7 && iv == 5) score += k_resolution, reason = "the dominant resolves";
    if (x.is_diminished() && iv == 1)
      score += k_resolution, reason = "the diminished chord resolves up a half step";
    if (gx == 2 && theory::wrap(c->root.pc() - tonic, 12) == 9 && !minor_family) {
      score += k_deceptive, reason = "deceptive: V to vi";
    }
    score += k_shared_pc * shared_pcs(x, *c);
    // A genre without progressions has no statistics, and its candidates are ranked on the other
    // terms alone.
    if (!stats.empty()) {
      const auto found = stats.find({d, theory::wrap(c->root.pc() - tonic, 12)});
      if (found != stats.end() && found->second > 0) {
        score += k_genre_weight * found->second;
        if (found->second >= k_staple) reason = "a genre staple";
      }
    }
    if (index >= 7) score -= k_colour_penalty;
    out.push_back({*c, std::move(reason), index, score});
  }
  // Stable, so equal scores keep main chords ahead of colour chords.
  std::stable_sort(out.begin(), out.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
  // The floor keeps the division below from meeting zero or a negative best score.
  const double best = out.empty() ? 1.0 : std::max(out.front().score, 0.000001);
  for (Suggestion& s : out) s.score = util::round_to(s.score / best, 2);
  out.resize(std::min(out.size(), std::max<std::size_t>(count, 1)));
  return out;
}

util::Result<theory::ChordSym> chord_arg(std::string_view text, const theory::Key& key) {
  // Symbols are tried first, so a text that both readers accept is taken as a symbol.
  auto symbol = theory::ChordSym::parse(text);
  if (symbol) return symbol;
  auto numeral = theory::parse_roman(text, key);
  if (numeral) return numeral;
  return symbol;
}

}  // namespace current::suggest
