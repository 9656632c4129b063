#include "engine/commands/tempo_fit.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "engine/commands/edit_support.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/json_number.h"

namespace commands::tempo_cmds {

using commands::Json;

namespace {

// Grid tolerance: every anchor of a constant-tempo stretch lies this close to its beat.
constexpr double k_fit_s = 0.002;
// A beat this close after the previous anchor is a flam tracked twice, not a new anchor.
constexpr double k_min_gap_s = 0.02;

struct Anchor {
  double x;  // quarter notes from the song start
  double t;  // timeline seconds
};

}  // namespace

util::Result<FittedMap> tempo_map_from_audio(const Detection& det, bool every_beat,
                                             std::optional<double> first_downbeat) {
  const analysis::beat::Track& tr = det.beats;
  const std::size_t n = tr.beats.size();
  if (n == 0) return util::fail("not enough beats to build a tempo map");
  const double u = det.unit;
  const std::uint64_t m = std::max<std::uint64_t>(det.beats_per_bar, 1);
  const auto [num, den] = det.sig;
  std::vector<double> T(n);
  for (std::size_t i = 0; i < n; ++i) T[i] = tr.beats[i] + det.start;

  // The reference downbeat and its phase in the bar.
  std::size_t d = 0;
  if (first_downbeat) {
    double best = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = std::abs(T[i] - *first_downbeat);
      if (e < best) {
        best = e;
        d = i;
      }
    }
  } else if (!tr.downbeats.empty() && tr.downbeats.front() < n) {
    d = tr.downbeats.front();
  }
  const std::size_t p = d % m;

  // Tracked beats between time 0 and the first downbeat.
  const std::size_t k = std::min<std::size_t>(n, 9) - 1;
  const double period = k > 0 ? (T[k] - T[0]) / static_cast<double>(k) : 0.0;
  // One beat, or beats that share one time, give no spacing to lay a grid by: the time from 0
  // to a lone beat is no tempo.
  if (!(period > 0) || !std::isfinite(period)) return util::fail("not enough beats to build a tempo map");
  double pickup_f = std::round(T[p] / period);
  if (!std::isfinite(pickup_f) || pickup_f < 0) pickup_f = 0;
  auto pickup = std::max<std::uint64_t>(static_cast<std::uint64_t>(pickup_f), p);
  Json report = Json::object();
  if (pickup == 0 && T[p] > 0.004) {
    if (T[p] >= 60.0 * u / 999.0) {
      pickup = 1;
    } else {
      report["note"] = "the first downbeat is " +
                       std::to_string(static_cast<long long>(std::round(T[p] * 1000))) +
                       " ms after bar 1; the grid is exact from bar 2";
    }
  }
  const auto x_of = [&](std::size_t i) {
    return u * (static_cast<double>(i) + static_cast<double>(pickup) - static_cast<double>(p));
  };

  std::vector<Anchor> anchors{{0.0, 0.0}};
  for (std::size_t i = 0; i < n; ++i) {
    const bool bar_start = i >= p && (i - p) % m == 0;
    if (!(every_beat || bar_start || i + 1 == n)) continue;
    const double x = x_of(i);
    if (x > 1e-9 && T[i] > anchors.back().t + k_min_gap_s) anchors.push_back({x, T[i]});
  }
  if (anchors.size() < 2) return util::fail("not enough beats to build a tempo map");

  // Greedy: each constant tempo runs as far as it keeps every anchor within tolerance.
  FittedMap out;
  const std::size_t a = anchors.size();
  std::size_t j = 0;
  while (j < a - 1) {
    const Anchor& s = anchors[j];
    std::size_t end = j + 1;
    for (std::size_t e = j + 1; e < a; ++e) {
      const double r = (anchors[e].x - s.x) * 60.0 / (anchors[e].t - s.t);
      bool fits = true;
      for (std::size_t q = j + 1; q <= e && fits; ++q) {
        fits = std::abs(s.t + (anchors[q].x - s.x) * 60.0 / r - anchors[q].t) < k_fit_s;
      }
      if (!fits) break;
      end = e;
    }
    const double bpm = (anchors[end].x - s.x) * 60.0 / (anchors[end].t - s.t);
    out.tempo.points.push_back(tempo::TempoPoint{s.x, std::clamp(bpm, 20.0, 999.0), false});
    j = end;
  }

  // A pickup that does not fill a bar makes bar 0 a short bar.
  const double bar_len = num * 4.0 / den;
  const double r = std::fmod(u * static_cast<double>(pickup), bar_len);
  out.first_sig = {num, den};
  if (r > 1e-9) {
    const auto num0 = static_cast<std::uint32_t>(std::max(std::round(r * den / 4.0), 1.0));
    out.first_sig = {num0, den};
    out.tempo.sigs.push_back(tempo::SigPoint{{num, den}, 1});
  }
  out.bpm = out.tempo.points.front().bpm;
  out.first_beat = T.front();

  const tempo::TempoMap map(out.first_sig, out.tempo, out.bpm);
  double sum = 0, worst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::abs(map.beat_to_sec(x_of(i)) - T[i]);
    sum += e;
    worst = std::max(worst, e);
  }
  report["source"] = det.label;
  report["bpm"] = util::rounded(tr.bpm * u, 2);
  report["confidence"] = util::rounded(tr.confidence, 2);
  report["drift_percent"] = util::rounded(tr.drift_percent, 2);
  report["beats_tracked"] = n;
  report["first_downbeat"] = util::rounded(T[p], 3);
  report["downbeat_confidence"] = util::rounded(tr.downbeat_confidence, 2);
  report["grid_fit_ms"] = Json{{"mean", util::rounded(sum / static_cast<double>(n) * 1000, 2)},
                               {"max", util::rounded(worst * 1000, 2)}};
  report["time_sig"] = {num, den};
  report["pickup_beats"] = r > 1e-9 ? util::rounded(r, 2) : Json(nullptr);
  out.report = std::move(report);
  return out;
}

}  // namespace commands::tempo_cmds
