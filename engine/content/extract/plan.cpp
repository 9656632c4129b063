/*
 * Turns the hits of each drum class into pads in two steps. `plan` filters a class's hits by
 * loudness and share, groups the louder ones with `kmeans` over the vectors from `feature_of`, and
 * hands each candidate to its nearest group; `names` then orders one class's pads and gives them
 * notes and names. No state outlives a call. The order of the input hits matters, as clustering
 * starts from the first vector and equal scores keep their order.
 */
#include "engine/content/extract/plan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace content::extract::hits {

namespace {

// Limits for splitting a class: at most `most_pads` groups, one more group only if the cost falls
// below `split_ratio` times the last accepted cost, and `decay_weight` as the pull of decay
// against spectral shape.
struct ClassRule {
  std::size_t most_pads;
  double split_ratio;
  double decay_weight;
};

constexpr std::array<ClassRule, 6> k_rules{
    {{2, 0.3, 2}, {3, 0.4, 2}, {4, 0.5, 2}, {3, 0.55, 10}, {3, 0.55, 6}, {4, 0.5, 2}}};
constexpr uint64_t k_cymbal = 4, k_tom = 2, k_hat = 3;

double distance(const Feature& a, const Feature& b) {
  double d = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// Needs at least one centre. The strict comparison gives a tie to the lowest index, so a later
// duplicate of a centre gets no members.
std::size_t nearest(const Feature& v, const std::vector<Feature>& centres) {
  std::size_t best = 0;
  double bd = distance(v, centres[0]);
  for (std::size_t c = 1; c < centres.size(); ++c)
    if (const double d = distance(v, centres[c]); d < bd) {
      bd = d;
      best = c;
    }
  return best;
}

// wyrand, seeded afresh on every clustering so planning is repeatable.
struct Wyrand {
  uint64_t state = 7;
  double draw() {
    for (;;) {
      state += 0x2d358dccaa6c78a5ull;
      const unsigned __int128 p = static_cast<unsigned __int128>(state) * (state ^ 0x8bb84b93962eacc9ull);
      const uint64_t x = static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
      const double r = static_cast<double>(x >> 1) / 9223372036854775808.0;
      // The largest 63-bit values round up to 2^63 as doubles and would give exactly 1.0, so they
      // are drawn again.
      if (r < 1.0) return r;
    }
  }
};

Feature mean_of(const std::vector<Feature>& x, const std::vector<std::size_t>& members) {
  Feature m(x[members[0]].size(), 0.0);
  for (std::size_t i : members)
    for (std::size_t d = 0; d < m.size(); ++d) m[d] += x[i][d];
  for (double& v : m) v /= static_cast<double>(members.size());
  return m;
}

double peak_max(const std::vector<Hit>& hs) {
  double m = -1e300;
  for (const Hit& h : hs) m = std::max(m, h.peak_db);
  return m;
}

void by_score(std::vector<Hit>& hs) {
  std::stable_sort(hs.begin(), hs.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
}

double band_centre(std::size_t b) {
  return 30.0 * std::pow(20000.0 / 30.0, (static_cast<double>(b) + 0.5) / 20.0);
}

}  // namespace

Feature feature_of(const Hit& h) {
  Feature f(h.shape.begin(), h.shape.end());
  // The logarithm compares decays by ratio: one ten times longer moves this element by 10 in class
  // 3 (100 in squared distance) but by 2 in class 0 (4 squared). The 5 ms floor keeps log10 away
  // from zero, and classes above 5 use the last rule.
  f.push_back(std::log10(std::max(h.decay_s, 0.005)) * k_rules[std::min<uint64_t>(h.cls, 5)].decay_weight);
  return f;
}

std::pair<std::vector<std::size_t>, double> kmeans(const std::vector<Feature>& x, std::size_t k) {
  const std::size_t n = x.size();
  std::vector<Feature> centres{x[0]};
  Wyrand rng;
  while (centres.size() < k) {
    std::vector<double> d(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      d[i] = distance(x[i], centres[nearest(x[i], centres)]);
      total += d[i];
    }
    // k-means++ seeding: a vector's chance grows with its squared distance to the nearest centre.
    // With distances 0, 1, 3 and a draw of 0.5 the target is 2 and runs 2, 1, −2, so vector 2 is
    // picked. If all vectors are equal, vector 0 is repeated.
    double target = total * rng.draw();
    std::size_t pick = 0;
    for (std::size_t i = 0; i < n; ++i) {
      target -= d[i];
      if (target <= 0) {
        pick = i;
        break;
      }
    }
    centres.push_back(x[pick]);
  }
  std::vector<std::size_t> assign(n, 0);
  for (int pass = 0;; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t c = nearest(x[i], centres);
      if (c != assign[i]) changed = true;
      assign[i] = c;
    }
    for (std::size_t c = 0; c < k; ++c) {
      std::vector<std::size_t> members;
      for (std::size_t i = 0; i < n; ++i)
        if (assign[i] == c) members.push_back(i);
      if (!members.empty()) centres[c] = mean_of(x, members);
    }
    // At most 50 passes. The centres move before this test, so even k = 1, where no assignment
    // changes, ends with the mean as its centre and the cost measured from it.
    if (!(pass < 49 && changed)) break;
  }
  double cost = 0;
  for (std::size_t i = 0; i < n; ++i) cost += distance(x[i], centres[assign[i]]);
  return {assign, cost};
}

std::vector<PadPlan> plan(const std::vector<Hit>& hits) {
  std::vector<PadPlan> pads;
  if (hits.empty()) return pads;
  const double global_floor = peak_max(hits) - 30.0;
  for (uint64_t c = 0; c < 6; ++c) {
    std::vector<Hit> all;
    for (const Hit& h : hits)
      if (h.cls == c) all.push_back(h);
    if (all.empty()) continue;
    const double class_max = peak_max(all);
    if (class_max < global_floor) continue;
    std::vector<Hit> good;
    for (const Hit& h : all)
      if (h.share > 0.25 && h.peak_db > class_max - 20.0) good.push_back(h);
    std::vector<Hit> cands;
    // With fewer than two good hits the class falls back to its four best scores, whatever their
    // share or level.
    if (good.size() >= 2) {
      cands = good;
    } else {
      cands = all;
      by_score(cands);
      cands.resize(std::min<std::size_t>(4, cands.size()));
    }
    if (all.size() <= 2 && c != k_cymbal) continue;
    const double cand_max = peak_max(cands);
    std::vector<Hit> usable;
    // Only hits within 9 dB of the loudest candidate shape the groups; the quieter ones just join
    // them below.
    for (const Hit& h : cands)
      if (h.peak_db > cand_max - 9.0) usable.push_back(h);
    if (usable.empty()) continue;
    std::vector<Feature> feats;
    for (const Hit& h : usable) feats.push_back(feature_of(h));
    std::vector<std::size_t> assign(usable.size(), 0);
    std::size_t groups = 1;
    if (usable.size() >= 4) {
      auto choice = kmeans(feats, 1);
      // Leaves room for three hits per group: 5 usable hits allow no split, 6 allow two groups.
      const std::size_t kmax = std::min(k_rules[c].most_pads, usable.size() / 3);
      std::size_t chosen = 1;
      for (std::size_t k = 2; k <= kmax; ++k) {
        auto next = kmeans(feats, k);
        std::vector<std::size_t> sizes(k, 0);
        for (std::size_t a : next.first) ++sizes[a];
        if (*std::min_element(sizes.begin(), sizes.end()) < 3) break;
        // Compared with the last accepted split, not with the single group: in class 1 (ratio 0.4)
        // a cost of 100 must fall below 40, and if it falls to 30 a third group needs less than
        // 12. The first failure ends the search.
        if (!(next.second < k_rules[c].split_ratio * choice.second)) break;
        choice = std::move(next);
        chosen = k;
      }
      assign = choice.first;
      groups = chosen;
    }
    std::vector<Feature> centroids;
    for (std::size_t g = 0; g < groups; ++g) {
      std::vector<std::size_t> members;
      for (std::size_t i = 0; i < usable.size(); ++i)
        if (assign[i] == g) members.push_back(i);
      centroids.push_back(members.empty() ? Feature(feats[0].size(), 0.0) : mean_of(feats, members));
    }
    std::vector<std::vector<Hit>> members(groups);
    // The loud hits are placed again too, so one can end up in another group than k-means gave it.
    for (const Hit& h : cands) members[nearest(feature_of(h), centroids)].push_back(h);
    for (auto& group : members) {
      if (group.empty()) continue;
      by_score(group);
      const std::size_t n = group.size();
      double clean = 0;
      for (std::size_t i = 0; i < std::min<std::size_t>(4, n); ++i) clean += group[i].share;
      clean /= static_cast<double>(std::min<std::size_t>(4, n));
      if (clean < 0.35 || (n == 1 && c != k_cymbal)) continue;
      std::vector<double> decays;
      for (const Hit& h : group) decays.push_back(h.decay_s);
      std::sort(decays.begin(), decays.end());
      double centroid = 0;
      for (std::size_t i = 0; i < std::min<std::size_t>(5, n); ++i) {
        double num = 0, den = 0;
        for (std::size_t b = 0; b <= 12; ++b) {
          // Turns the base-10 logarithms in `shape` back into linear weights. Only bands 0 to 12,
          // up to about 2 kHz, count towards the centroid, so `shape` needs at least 13 entries.
          const double w = std::pow(10.0, group[i].shape[b]);
          num += band_centre(b) * w;
          den += w;
        }
        centroid += num / std::max(den, 0.000000000001);
      }
      centroid /= static_cast<double>(std::min<std::size_t>(5, n));
      // Nothing after the move reads `group`, as `n` and `decays` were taken before. For an even
      // count the upper middle decay is the median: the third of four.
      pads.push_back(PadPlan{std::move(group), c, n, centroid, decays[n / 2]});
    }
  }
  return pads;
}

std::vector<NamedPad> names(uint64_t cls, const std::vector<PadPlan>& pads) {
  std::vector<PadPlan> order = pads;
  // Position decides the name. Class 2 runs from the highest centroid to the lowest to match its
  // note lists; the others put the pad with the most hits first.
  if (cls == k_tom) {
    std::stable_sort(order.begin(), order.end(), [](const PadPlan& a, const PadPlan& b) {
      return a.low_centroid_hz > b.low_centroid_hz;
    });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [](const PadPlan& a, const PadPlan& b) { return a.count > b.count; });
  }
  const std::size_t n = order.size();
  std::vector<std::pair<uint8_t, std::string>> named;
  switch (cls) {
    case 0:
      named = {{36, "Kick"}, {35, "Kick 2"}};
      break;
    case 1:
      named = {{38, "Snare"}, {40, "Snare 2"}, {37, "Snare 3"}};
      break;
    case 2:
      if (n == 1) named = {{47, "Tom"}};
      if (n == 2) named = {{48, "High Tom"}, {43, "Floor Tom"}};
      if (n == 3) named = {{48, "High Tom"}, {45, "Mid Tom"}, {43, "Floor Tom"}};
      if (n >= 4) named = {{50, "High Tom"}, {48, "Mid Tom"}, {45, "Low Tom"}, {43, "Floor Tom"}};
      break;
    case k_hat: {
      named.assign(n, {42, "Closed Hat"});
      if (n >= 2) {
        std::size_t w = 1;
        for (std::size_t i = 1; i < n; ++i)
          if (order[i].median_decay_s >= order[w].median_decay_s) w = i;
        // The pad with the most hits stays closed; of the rest the longest decay is open if it
        // clearly outlasts it. Decays 0.05, 0.06 and 0.30 s give closed, pedal, open, as 0.30
        // exceeds 0.075.
        if (order[w].median_decay_s > 1.5 * order[0].median_decay_s) {
          for (std::size_t i = 1; i < n; ++i) named[i] = {44, "Pedal Hat"};
          named[w] = {46, "Open Hat"};
        } else {
          named[1] = {44, "Pedal Hat"};
          if (n > 2) named[2] = {46, "Open Hat"};
        }
      }
      break;
    }
    case k_cymbal: {
      const std::array<std::pair<uint8_t, const char*>, 3> crashes{
          {{49, "Crash"}, {57, "Crash 2"}, {52, "Crash 3"}}};
      // Many short hits mark a ride. It takes the first place, so the crash names then start with
      // the second pad, hence `i - 1` below.
      const bool ride = n > 0 && order[0].count >= 8 && order[0].median_decay_s < 1.2;
      for (std::size_t i = 0; i < n; ++i) {
        if (i == 0) {
          named.push_back(ride ? std::pair<uint8_t, std::string>{51, "Ride"}
                               : std::pair<uint8_t, std::string>{49, "Crash"});
          continue;
        }
        const std::size_t at = std::min<std::size_t>(ride ? i - 1 : i, crashes.size() - 1);
        named.emplace_back(crashes[at].first, crashes[at].second);
      }
      break;
    }
    default:
      for (std::size_t i = 0; i < n; ++i)
        named.emplace_back(static_cast<uint8_t>(60 + std::min<std::size_t>(i, 3)),
                           "Perc " + std::to_string(i + 1));
  }
  std::vector<NamedPad> out;
  for (std::size_t i = 0; i < std::min(n, named.size()); ++i)
    out.push_back(NamedPad{order[i], named[i].first, named[i].second});
  return out;
}

}  // namespace content::extract::hits
