/*
 * Converts audio between sample rates without shifting it in time. A unit impulse sent through the
 * converter shows how far its peak lands from the exact place, and that offset is cached per rate
 * pair. Each conversion then skips its leading padding less the offset.
 */
#include "engine/content/extract/align.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <utility>

#include "engine/media/resample.h"

namespace content::extract::align {

namespace {

// g is the common divisor of the two rounded rates, and p the input samples after which both rates
// meet on a whole sample. 48000 to 44100 gives g 300 and p 160, matching 147 output samples.
struct Period {
  int64_t from, to, g, p;
  bool odd;  // the period is too long (or the rates too odd) to pad by whole periods
};

Period period_of(double from_rate, double to_rate) {
  const int64_t f = std::llround(from_rate), t = std::llround(to_rate);
  const int64_t g = std::max<int64_t>(std::gcd(f, t), 1);
  const int64_t p = f / g;
  return {f, t, g, p, p > 8192 || f < g};
}

// The smallest multiple of the period that is at least `least`.
int64_t whole_periods(const Period& pr, int64_t least) {
  if (pr.odd || pr.p <= 0) return least;
  return (least + pr.p - 1) / pr.p * pr.p;
}

}  // namespace

int64_t advance(double from_rate, double to_rate) {
  static std::mutex mutex;
  static std::map<std::pair<int64_t, int64_t>, int64_t> cache;
  const Period pr = period_of(from_rate, to_rate);
  {
    std::lock_guard lock(mutex);
    if (auto it = cache.find({pr.from, pr.to}); it != cache.end()) return it->second;
  }
  // An impulse on a whole period belongs on a whole output sample: at 48000 to 44100, q is 4160
  // and its place 3822. q never exceeds 8192, so it stays inside the probe.
  const int64_t q = whole_periods(pr, 4096);
  media::Channels probe{std::vector<float>(16384, 0.0f)};
  probe[0][static_cast<std::size_t>(q)] = 1.0f;
  const media::Channels out = media::resample(std::move(probe), from_rate, to_rate);
  std::size_t t = 0;
  for (std::size_t i = 1; i < out[0].size(); ++i)
    if (std::fabs(out[0][i]) > std::fabs(out[0][t])) t = i;
  const int64_t value = std::llround(to_rate * static_cast<double>(q) / from_rate) - static_cast<int64_t>(t);
  // The lock was not held while measuring, so two threads may measure the same pair; both store
  // the same value.
  std::lock_guard lock(mutex);
  cache[{pr.from, pr.to}] = value;
  return value;
}

Channels resample_exact(const Channels& channels, double from_rate, double to_rate) {
  if (std::fabs(from_rate - to_rate) < 0.5 || channels.empty()) return channels;
  const Period pr = period_of(from_rate, to_rate);
  const int64_t pad = whole_periods(pr, 512);
  const int64_t h = advance(from_rate, to_rate);
  media::Channels padded;
  for (const auto& c : channels) {
    std::vector<float> p(static_cast<std::size_t>(pad), 0.0f);
    p.insert(p.end(), c.begin(), c.end());
    padded.push_back(std::move(p));
  }
  const media::Channels conv = media::resample(std::move(padded), from_rate, to_rate);
  const int64_t n = std::llround(to_rate * static_cast<double>(channels[0].size()) / from_rate);
  // A pad of 640 samples at 48000 to 44100 becomes 588 output samples; if the peak came 3 early, h
  // is 3 and copying starts at 585.
  const int64_t skip = std::llround(to_rate * static_cast<double>(pad) / from_rate) - h;
  Channels out;
  for (const auto& c : conv) {
    std::vector<float> o(static_cast<std::size_t>(std::max<int64_t>(n, 0)), 0.0f);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t at = i + skip;
      if (at >= 0 && at < static_cast<int64_t>(c.size()))
        o[static_cast<std::size_t>(i)] = c[static_cast<std::size_t>(at)];
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace content::extract::align
