#include "engine/process/psola.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace process {

namespace {

// Floor of the summed grain window below which a sample keeps its plain sum.
constexpr float k_norm_floor = 0.05f;
constexpr double k_min_grain = 8.0;

struct Periods {
  std::int64_t unvoiced;  // mark spacing where nothing is sung, 8 ms
  std::int64_t lo;
  std::int64_t hi;

  explicit Periods(float rate)
      : unvoiced(static_cast<std::int64_t>(std::floor(0.008 * rate))),
        lo(std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(0.02 * rate)), 16)),
        hi(std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(0.02 * rate)), 16)) {}

  // The period at a frame of the pitch track, in samples: unvoiced spacing when it has no
  // pitch there. Not rounded: grains laid a whole number of samples apart would put the new
  // pitch up to 1/P off (tens of cents for a high voice).
  double at(const TunePlan& plan, std::size_t frame, float rate) const {
    if (plan.f0.empty() || !(plan.f0[frame] > 0)) return static_cast<double>(unvoiced);
    return std::clamp(static_cast<double>(rate) / plan.f0[frame], static_cast<double>(lo),
                      static_cast<double>(hi));
  }
};

// The frame of the plan's per-frame lists that holds a sample position.
std::size_t frame_of(const TunePlan& plan, std::int64_t position) {
  const std::size_t frames = plan.f0.empty() ? plan.ratio.size() : plan.f0.size();
  if (frames == 0 || plan.hop == 0) return 0;
  const auto f = static_cast<std::size_t>(std::max<std::int64_t>(position, 0)) / plan.hop;
  return std::min(f, frames - 1);
}

// One mark per period where the source is voiced (on the largest sample near the expected
// place), one every 8 ms elsewhere.
std::vector<std::int64_t> pitch_marks(const std::vector<float>& x, const TunePlan& plan,
                                      const Periods& periods, float rate) {
  const auto n = static_cast<std::int64_t>(x.size());
  std::vector<std::int64_t> marks;
  const std::int64_t g = std::max<std::int64_t>(periods.unvoiced, 1);
  if (plan.f0.empty()) {
    for (std::int64_t m = 0; m < n; m += g) marks.push_back(m);
    return marks;
  }
  std::int64_t pos = 0;
  while (pos < n) {
    const std::size_t frame = frame_of(plan, pos);
    std::int64_t mark = pos;
    std::int64_t step = g;
    if (plan.f0[frame] > 0) {
      const auto p = static_cast<std::int64_t>(std::floor(periods.at(plan, frame, rate)));
      const std::int64_t reach = p / 4;
      const std::int64_t from = std::max<std::int64_t>(pos - reach, 0);
      const std::int64_t to = std::min<std::int64_t>(pos + reach, n - 1);
      mark = from;
      for (std::int64_t i = from + 1; i <= to; ++i) {
        if (x[static_cast<std::size_t>(i)] > x[static_cast<std::size_t>(mark)]) mark = i;
      }
      step = std::max<std::int64_t>(p, 1);
    }
    if (marks.empty() || mark > marks.back()) marks.push_back(mark);
    pos = std::max(pos, mark) + step;
  }
  return marks;
}

// The output position at which source position `src` plays, through the time map.
double first_output(const std::vector<std::pair<float, float>>& map, double src) {
  if (map.size() < 2) return src;
  for (std::size_t k = 0; k + 1 < map.size(); ++k) {
    const double s0 = map[k].first, d0 = map[k].second;
    const double s1 = map[k + 1].first, d1 = map[k + 1].second;
    if (src < s1 || k + 2 == map.size()) return s1 > s0 ? d0 + (src - s0) / (s1 - s0) * (d1 - d0) : d0;
  }
  return src;
}

}  // namespace

std::vector<float> psola(const std::vector<float>& x, const TunePlan& plan, float rate) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  const Periods periods(rate);
  const std::vector<std::int64_t> marks = pitch_marks(x, plan, periods, rate);
  const double F = std::clamp(static_cast<double>(plan.formant_ratio), 0.5, 2.0);
  const auto& map = plan.time_map;
  const std::size_t count = map.size();

  std::vector<float> out(n, 0.0f);
  std::vector<float> wsum(n, 0.0f);
  // The first grain goes where the first pitch mark plays, not at 0: starting at 0 would lay
  // every grain up to half a period away from the source moment it was cut from (a shift that
  // differs from channel to channel, as each finds its own marks).
  double t = first_output(map, static_cast<double>(marks.front()));
  std::size_t L = 0;
  std::size_t H = 0;
  const auto at_mark = [&](std::size_t k) { return static_cast<double>(marks[k]); };
  while (static_cast<std::size_t>(std::floor(t)) < n) {
    // The source position that plays at output position t, through the time map.
    double src = t;
    if (count >= 2) {
      while (L + 2 < count && t >= map[L + 1].second) ++L;
      const auto [sL, dL] = map[L];
      const auto [sN, dN] = map[std::min(L + 1, count - 1)];
      src = dN > dL ? sL + (t - dL) / (dN - dL) * (sN - sL) : sL;
    }
    const double O = std::floor(std::max(src, 0.0));
    while (H + 1 < marks.size() && std::abs(at_mark(H + 1) - O) <= std::abs(at_mark(H) - O)) ++H;
    while (H > 0 && std::abs(at_mark(H - 1) - O) < std::abs(at_mark(H) - O)) --H;
    const double m = at_mark(H);
    const std::size_t frame = frame_of(plan, marks[H]);
    const double P = periods.at(plan, frame, rate);
    const double S = plan.ratio.empty() ? 1.0 : plan.ratio[std::min(frame, plan.ratio.size() - 1)];

    const double W = std::max(P / F, k_min_grain);
    const auto h = static_cast<std::int64_t>(std::floor(W));
    const auto p = static_cast<std::int64_t>(std::floor(t));
    for (std::int64_t k = -h; k <= h; ++k) {
      const std::int64_t i = p + k;
      if (i < 0 || i >= static_cast<std::int64_t>(n)) continue;
      const double s = F * static_cast<double>(k) + m;
      if (s < 0 || s >= static_cast<double>(n - 1)) continue;
      const auto s0 = static_cast<std::size_t>(std::floor(s));
      const double phi = s - static_cast<double>(s0);
      const double v = x[s0] * (1.0 - phi) + x[s0 + 1] * phi;
      const double win = 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) / W);
      out[static_cast<std::size_t>(i)] += static_cast<float>(win * v);
      wsum[static_cast<std::size_t>(i)] += static_cast<float>(win);
    }
    t += std::max(P / std::clamp(S, 0.5, 2.0), k_min_grain);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (wsum[i] > k_norm_floor) out[i] /= wsum[i];
  }
  return out;
}

}  // namespace process
