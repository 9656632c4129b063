/*
 * Picks one take per phrase by dynamic programming: each phrase adds a cost for every take, plus a
 * price when the take changes, and the cheapest chain is read back from its end. A separate search
 * finds the phrase start nearest a time. Both work on their arguments alone and keep no state.
 */
#include "engine/takes/choose.h"

#include <algorithm>
#include <cmath>

namespace takes::score {

Choice choose(const Analysis& analysis, const std::vector<std::size_t>& phrases,
              const std::vector<std::uint8_t>& ratings, double stay) {
  Choice out;
  // std::clamp would let a NaN through, so it becomes 0.2 first; that gives close 5 and
  // switch_cost 4.
  const double s = std::isnan(stay) ? 0.2 : std::clamp(stay, 0.0, 1.0);
  out.close = 3 + 10 * s;
  out.switch_cost = 20 * s;
  if (analysis.phrases.empty() || phrases.empty() || analysis.cells.empty() ||
      analysis.cells[phrases.front()].empty())
    return out;
  const std::size_t n = analysis.cells[phrases.front()].size();
  // With close at 5, a take 8 points below the best costs 8 * 0.001 + 3 = 3.008 less its rating;
  // the tiny index term settles ties for the earlier take.
  const auto cost = [&](std::size_t p, std::size_t k) {
    const std::vector<Cell>& cells = analysis.cells[p];
    double best = 0;
    for (const Cell& c : cells) best = std::max(best, c.score);
    if (k >= cells.size() || cells[k].empty) return 1000.0;
    const double d = best - cells[k].score;
    const double r = k < ratings.size() ? ratings[k] : 0.0;
    return static_cast<double>(k) * 0.000001 + ((d * 0.001 + std::max(d - out.close, 0.0)) - r);
  };
  std::vector<double> total(n);
  for (std::size_t k = 0; k < n; ++k) total[k] = cost(phrases.front(), k);
  std::vector<std::vector<std::size_t>> from(phrases.size(), std::vector<std::size_t>(n, 0));
  for (std::size_t j = 1; j < phrases.size(); ++j) {
    std::vector<double> next(n);
    for (std::size_t k = 0; k < n; ++k) {
      // Starting from the same take makes an equal price keep it.
      double best = total[k];
      std::size_t came = k;
      for (std::size_t a = 0; a < n; ++a) {
        const double cand = total[a] + (a != k ? out.switch_cost : 0.0);
        if (cand < best - 1e-12) {
          best = cand;
          came = a;
        }
      }
      next[k] = best + cost(phrases[j], k);
      from[j][k] = came;
    }
    total = std::move(next);
  }
  std::size_t last = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (total[k] < total[last]) last = k;
  }
  out.takes.assign(phrases.size(), 0);
  // from[j][last] is the take at phrase j - 1; row 0 is all zeros and its value goes unused.
  for (std::size_t j = phrases.size(); j-- > 0;) {
    out.takes[j] = last;
    last = from[j][last];
  }
  return out;
}

std::optional<double> snap_gap(const std::vector<Phrase>& phrases, double t, double within) {
  if (phrases.size() < 2) return std::nullopt;
  std::optional<double> best;
  for (std::size_t i = 1; i < phrases.size(); ++i) {
    const Phrase& p = phrases[i];
    // The negated tests also drop NaN.
    if (!(p.gap > 0) || !(std::abs(p.start - t) <= within)) continue;
    if (!best || std::abs(p.start - t) < std::abs(*best - t)) best = p.start;
  }
  return best;
}

}  // namespace takes::score
