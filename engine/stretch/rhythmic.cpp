/*
 * Cuts the source into slices that start just before each accepted hit, places each slice where
 * the time map sends it, and adds them into a shared output buffer. A slice whose length barely
 * changes is copied whole. Otherwise its opening stays at source speed and the rest is either
 * stretched by the vocoder or copied and cut. All paths write through the same fade helper, so the
 * overlap between neighbouring slices is handled in one place.
 */
#include "engine/stretch/rhythmic.h"

#include <algorithm>
#include <cmath>

#include "engine/stretch/pvoc.h"

namespace stretch::rhythmic {

namespace {

std::int64_t samples_of(double seconds, double sample_rate) {
  // Narrowing to float first lets a product that lands a hair under a whole number round up to it
  // before the truncation.
  return static_cast<std::int64_t>(static_cast<float>(seconds * sample_rate));
}

// The vocoder size of the tails: a quarter of the poly engine's longest transform.
std::size_t tail_size(double sample_rate) {
  // Same start and constants as longest_fft, so change both together to keep the quarter ratio. At
  // 48 kHz f reaches 4096 and the result is 1024.
  std::size_t f = 1024;
  const float need = 0.085f * 0.75f * static_cast<float>(sample_rate);
  while (static_cast<float>(f) < need) f *= 2;
  return std::max<std::size_t>(f / 4, 256);
}

}  // namespace

Channels render(const Channels& channels, const TimeMap& map, std::size_t L,
                std::span<const std::uint64_t> transients, double sample_rate) {
  const std::size_t C = channels.size();
  Channels out(C, std::vector<float>(L, 0.0f));
  if (C == 0 || L == 0) return out;
  const auto S = static_cast<std::int64_t>(channels.front().size());
  const auto Lo = static_cast<std::int64_t>(L);
  const std::int64_t g = samples_of(0.002, sample_rate);
  const std::int64_t spacing_src = samples_of(0.02, sample_rate);
  const std::int64_t spacing_out = samples_of(0.012, sample_rate);
  const std::int64_t x4 = samples_of(0.004, sample_rate);
  const std::int64_t min_tail = 2 * x4;
  const std::int64_t hit_max = samples_of(0.06, sample_rate);
  const std::int64_t end_fade = samples_of(0.006, sample_rate);
  const auto K = static_cast<std::int64_t>(tail_size(sample_rate));
  const std::size_t sizes[] = {static_cast<std::size_t>(K)};

  std::vector<std::pair<std::int64_t, std::int64_t>> slices{{0, 0}};
  for (std::uint64_t hit : transients) {
    const auto h = static_cast<std::int64_t>(hit);
    const auto eh = static_cast<std::int64_t>(round_half_away(map.dst_at(static_cast<double>(h))));
    // Slices begin g ahead of the hit, so the fade-in is over when the attack arrives. A hit too
    // close to the last accepted one, in source or output, opens no slice and stays inside the
    // previous one.
    const std::int64_t s = std::max<std::int64_t>(h - g, 0);
    const std::int64_t e = std::max<std::int64_t>(eh - g, 0);
    const auto& last = slices.back();
    if (s >= last.first + spacing_src && e >= last.second + spacing_out && s < S && e < Lo)
      slices.emplace_back(s, e);
  }
  slices.emplace_back(S, Lo);

  // Source sample, silence outside.
  auto src = [&](std::size_t c, std::int64_t i) {
    return (i >= 0 && i < S) ? channels[c][static_cast<std::size_t>(i)] : 0.0f;
  };

  for (std::size_t si = 0; si + 1 < slices.size(); ++si) {
    // Plain locals, not structured bindings: the lambdas below capture them.
    const std::int64_t s0 = slices[si].first, e0 = slices[si].second;
    const std::int64_t s1 = slices[si + 1].first, e1 = slices[si + 1].second;
    if (s1 == s0 || e1 == e0) continue;
    const std::int64_t Sl = s1 - s0;
    const std::int64_t D = e1 - e0;
    // Every slice but the last runs t samples past its end, under the fade-in of the next one.
    const std::int64_t t = s1 < S ? std::min(g, Lo - e1) : 0;
    const std::int64_t w = D + t;
    const std::int64_t A = std::max<std::int64_t>(std::min(g, D / 2), 1);
    // With t = g the two ramps add up to 1: for g = 96, the first overlapping sample gets 0.5/96
    // from the new slice and 95.5/96 from the old. The very start of the output has no fade-in.
    auto fades = [&](std::int64_t k) {
      double v = 1.0;
      if (s0 > 0 && k < g) v *= (static_cast<double>(k) + 0.5) / static_cast<double>(g);
      if (t > 0 && k >= w - A)
        v *= std::min(std::max(static_cast<double>(w - k) - 0.5, 0.0) / static_cast<double>(A), 1.0);
      return v;
    };
    auto put = [&](std::size_t c, std::int64_t k, double v) {
      const std::int64_t at = e0 + k;
      if (at >= 0 && at < Lo) out[c][static_cast<std::size_t>(at)] += static_cast<float>(v * fades(k));
    };

    if (std::abs(static_cast<double>(D) / static_cast<double>(Sl) - 1.0) < 0.0001) {
      const std::int64_t n = std::min(w, S - s0);
      for (std::size_t c = 0; c < C; ++c) {
        for (std::int64_t k = 0; k < n; ++k) put(c, k, src(c, s0 + k));
      }
      continue;
    }
    // At 48 kHz, Sl = 24000 and D = 36000 give E = 2880 (the 60 ms cap), leaving T = 21120 source
    // samples to fill G = 33120.
    const std::int64_t E = std::max(
        std::min(g, D), std::min({hit_max, Sl / 2, static_cast<std::int64_t>(0.6 * static_cast<double>(D))}));
    const std::int64_t G = std::max<std::int64_t>(D - E, 0);
    const std::int64_t T = Sl - E;
    // With Sl = 24000 and D = 3000, E is 1800, G 1200 and T 22200. The ratio of about 0.05 is
    // under 0.2, so the slice is copied and cut.
    const bool copy =
        T <= 0 || G < min_tail || T < min_tail || static_cast<double>(G) / static_cast<double>(T) < 0.2;
    if (copy) {
      const std::int64_t n = std::min(w, Sl);
      const std::int64_t J = std::max<std::int64_t>(std::min(end_fade, n / 2), 1);
      for (std::size_t c = 0; c < C; ++c) {
        for (std::int64_t k = 0; k < n; ++k) {
          double end = 1.0;
          if (w < Sl && k >= n - J) end = static_cast<double>(n - k) / static_cast<double>(J);
          put(c, k, src(c, s0 + k) * end);
        }
      }
      continue;
    }
    // Stretch the tail with a 1:1 pre-roll so the vocoder has settled when the tail starts.
    const std::int64_t pre = std::min(K, s0 + E);
    const std::int64_t from = s0 + E - pre;
    Channels material(C);
    for (std::size_t c = 0; c < C; ++c) {
      material[c].assign(channels[c].begin() + from, channels[c].begin() + s1);
    }
    TimeMap tail_map;
    tail_map.points = {{0.0, 0.0},
                       {static_cast<double>(pre), static_cast<double>(pre)},
                       {static_cast<double>(pre + T), static_cast<double>(pre + G)}};
    // Without a pre-roll the first two points coincide, which would break the strictly increasing
    // order of the map.
    if (pre == 0) tail_map.points.erase(tail_map.points.begin() + 1);
    // The extra K samples keep the t overlap samples after the tail inside the buffer.
    const auto tail_len = static_cast<std::size_t>(pre + G + K);
    const Channels tail = pvoc::render(material, tail_map, tail_len, sizes, {}, sample_rate, {});
    for (std::size_t c = 0; c < C; ++c) {
      auto tail_at = [&](std::int64_t k) -> double {
        const std::int64_t i = pre - E + k;
        if (i < 0) return src(c, s0 + k);
        if (i >= static_cast<std::int64_t>(tail[c].size())) return 0.0;
        return tail[c][static_cast<std::size_t>(i)];
      };
      for (std::int64_t k = 0; k < w; ++k) {
        double v;
        if (k <= E - x4) {
          v = src(c, s0 + k);
        } else if (k < E) {
          // Both sides run at source speed here, since this stretch lies in the pre-roll, so the
          // blend joins matching moments. Index pre of the tail corresponds to k = E.
          const double a = static_cast<double>(E - k) / static_cast<double>(x4);
          v = a * src(c, s0 + k) + (1.0 - a) * tail_at(k);
        } else {
          v = tail_at(k);
        }
        put(c, k, v);
      }
    }
  }
  return out;
}

}  // namespace stretch::rhythmic
