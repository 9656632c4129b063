#pragma once
// Picking a take per phrase from the scores (a shortest path that weighs score, rating and the
// price of switching takes) and finding the shared gap nearest a time. Command thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/takes/score.h"

namespace takes::score {

struct Choice {
  std::vector<std::size_t> takes;  // one take index per chosen phrase, in phrase order
  double close = 0;                // score points within which a take counts as good enough
  double switch_cost = 0;          // score points a change of take costs
};

// `phrases`: ascending indices into the analysis; `ratings`: one per take (missing ones are 0).
Choice choose(const Analysis& analysis, const std::vector<std::size_t>& phrases,
              const std::vector<std::uint8_t>& ratings, double stay);

// The start of a phrase (after the first) that begins in a shared gap, nearest `t` and at most
// `within` away; none when there is no such phrase.
std::optional<double> snap_gap(const std::vector<Phrase>& phrases, double t, double within);

}  // namespace takes::score
