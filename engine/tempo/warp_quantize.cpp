/*
 * Picks the markers to quantize, works out where each sounds on the timeline and which grid or bar
 * line is nearest, then hands the wanted positions to apply_moves in one list. Choices are held as
 * source positions because adding and sorting markers changes their indices. The before and after
 * sums come from the requested moves, not from where apply_moves leaves the markers.
 */
#include "engine/tempo/warp_quantize.h"

#include <algorithm>
#include <cmath>

#include "engine/model/warp_map.h"

namespace stretch::markers {
namespace {

// A new marker needs this much room from the range's ends and from every other marker.
constexpr double k_edge_s = 0.005;
constexpr double k_apart_s = 0.03;

}  // namespace

tempo::QuantizeResult quantize(const tempo::TempoMap& map, const model::Clip& clip, StretchState& state,
                               const tempo::QuantizeArgs& args, const tempo::QuantizeSteps& steps) {
  const auto [lo, hi] = args.range;
  std::vector<double> chosen;
  if (args.markers) {
    // The indices name the markers as they were given: read every position before pinning,
    // which adds markers and would shift the indices that follow.
    for (std::size_t i : *args.markers)
      if (i < state.markers.size()) chosen.push_back(state.markers[i].src);
    if (steps.pin_around)
      for (double src : chosen) steps.pin_around(state, args.transients, lo, hi, src);
  } else {
    for (const stretch::WarpMarker& m : state.markers) chosen.push_back(m.src);
    // New positions are read from this copy, so markers appended during the loop, which stay out
    // of order until the sort below, play no part in them.
    const stretch::StretchState snapshot = state;
    for (double g : args.transients) {
      if (!(lo + k_edge_s < g && g < hi - k_edge_s)) continue;
      // Tests markers added in this loop too: with attacks at 1.00 and 1.02 the second is 0.02 s
      // from the first and gets none.
      const bool crowded =
          std::any_of(state.markers.begin(), state.markers.end(),
                      [&](const stretch::WarpMarker& m) { return std::abs(m.src - g) < k_apart_s; });
      if (crowded) continue;
      state.markers.push_back({g, stretch::dst_at(snapshot, g)});
      chosen.push_back(g);
    }
    std::stable_sort(state.markers.begin(), state.markers.end(),
                     [](const auto& a, const auto& b) { return a.src < b.src; });
  }
  const double k = state.rendered_asset == state.source_asset ? state.source_offset : 0.0;
  tempo::QuantizeResult out;
  std::vector<std::pair<std::size_t, double>> moves;
  for (std::size_t i = 0; i < state.markers.size(); ++i) {
    const double src = state.markers[i].src;
    const bool picked =
        std::any_of(chosen.begin(), chosen.end(), [&](double c) { return std::abs(c - src) <= 1e-9; });
    if (!picked || src < lo || src > hi) continue;
    const double h = clip.start + state.markers[i].dst - (clip.offset - k);
    // With neither bars nor a grid the target stays h, so the marker is still listed and counted,
    // at distance 0.
    double target = h;
    if (args.to_bars) {
      const tempo::BarPos p = map.bar_beat_at_sec(std::max(h, 0.0));
      const double t1 = map.beat_to_sec(map.bar_to_beat(p.bar));
      const double t2 = map.beat_to_sec(map.bar_to_beat(p.bar + 1));
      // A tie goes to the earlier bar line.
      target = h - t1 <= t2 - h ? t1 : t2;
    } else if (args.grid > 0) {
      target = map.beat_to_sec(map.snap_beat(map.sec_to_beat(std::max(h, 0.0)), args.grid));
    }
    // With h 10.1, target 10.0 and strength 0.5 the marker is sent to 10.05, adding 0.1 to before
    // and 0.05 to after.
    moves.emplace_back(i, h + args.strength * (target - h));
    out.before += std::abs(target - h);
    out.after += std::abs((1 - args.strength) * (target - h));
  }
  if (steps.apply_moves) steps.apply_moves(clip, state, args.range, moves);
  out.moved = moves.size();
  return out;
}

}  // namespace stretch::markers
