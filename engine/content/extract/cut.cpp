/*
 * Judges how much a set of hits resemble each other and cuts hits out of stems. Likeness is the
 * better of two scores, one from the spread of peak levels and one from waveform correlation, so
 * either alone can carry it. A cut comes from the hit's own stem or, when it is marked so, from
 * the sum of the stems.
 */
#include "engine/content/extract/cut.h"

#include <algorithm>
#include <cmath>

#include "engine/content/extract/slice.h"

namespace content::extract::hits {

namespace {

std::vector<float> snippet(const Channels& stem, const Hit& h) {
  std::vector<float> out(std::min<uint64_t>(h.len, 3528), 0.0f);
  for (const auto& c : stem)
    for (std::size_t i = 0; i < out.size(); ++i)
      if (h.start + i < c.size()) out[i] += c[h.start + i];
  return out;
}

}  // namespace

std::vector<Hit> references(const std::vector<Hit>& hits) {
  return {hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(12, hits.size()))};
}

// Tries shifts of up to 44 samples either way, in steps of 2, so hits cut slightly early or late
// still match. The result is never below 0, and the tiny divisor floor makes silence score 0
// instead of dividing by zero.
double best_correlation(const std::vector<float>& ref, const std::vector<float>& x) {
  const long m = static_cast<long>(std::min(ref.size(), x.size()));
  double best = 0;
  for (long lag = -44; lag <= 44; lag += 2) {
    double xy = 0, rr = 0, xx = 0;
    for (long i = std::max(-lag, 0L); i < m - std::max(lag, 0L); ++i) {
      const double a = ref[static_cast<std::size_t>(i + lag)], b = x[static_cast<std::size_t>(i)];
      xy += a * b;
      rr += a * a;
      xx += b * b;
    }
    best = std::max(best, xy / std::max(std::sqrt(rr * xx), 0.000000000001));
  }
  return best;
}

double alike(const Channels& stem, const std::vector<Hit>& hits) {
  if (hits.size() < 2) return 1.0;
  const std::vector<Hit> refs = references(hits);
  double mean = 0;
  for (const Hit& h : refs) mean += h.peak_db;
  mean /= static_cast<double>(refs.size());
  double var = 0;
  for (const Hit& h : refs) var += (h.peak_db - mean) * (h.peak_db - mean);
  const double sd = std::sqrt(var / static_cast<double>(refs.size()));
  // A deviation of up to 0.8 dB scores 1, 1.8 dB scores 0.5, and 2.8 dB or more scores 0.
  const double level = std::clamp(1.0 - 0.5 * (sd - 0.8), 0.0, 1.0);
  const std::vector<float> ref = snippet(stem, hits[0]);
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 1; i < std::min<std::size_t>(hits.size(), 4); ++i, ++count)
    sum += best_correlation(ref, snippet(stem, hits[i]));
  return std::max(level, sum / static_cast<double>(count));
}

// The first stem sets the channel count, and a stem shorter than the range adds nothing past its
// end.
Channels stems_mix(const std::vector<Channels>& stems, uint64_t from, uint64_t to) {
  Channels out;
  if (stems.empty()) return out;
  for (std::size_t e = 0; e < stems[0].size(); ++e) {
    std::vector<float> ch(to > from ? to - from : 0, 0.0f);
    for (const Channels& s : stems)
      if (e < s.size())
        for (uint64_t i = from; i < to && i < s[e].size(); ++i) ch[i - from] += s[e][i];
    out.push_back(std::move(ch));
  }
  return out;
}

Channels cut_hit(const std::vector<Channels>& stems, const Hit& hit) {
  if (!hit.from_mix) {
    if (hit.cls >= stems.size()) return {};
    return slice::render(stems[hit.cls], hit.start, hit.start + hit.len, hit.fade_in, hit.fade_out);
  }
  const uint64_t length = stems.empty() || stems[0].empty() ? 0 : stems[0][0].size();
  // A hit starting past the end gives lo equal to hi, an empty range. The mix begins at lo, hence
  // the cut from 0.
  const uint64_t lo = std::min(hit.start, length), hi = std::min(hit.start + hit.len, length);
  return slice::render(stems_mix(stems, lo, hi), 0, hi - lo, hit.fade_in, hit.fade_out);
}

}  // namespace content::extract::hits
