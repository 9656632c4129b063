#pragma once
// Offline rendering of a time range of a plan (bounces, analysis, export) and the block
// probe, which collects per-device statistics while such a render runs on the same thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace graph {

struct Plan;

// Called with each newly rendered piece (left, right of equal length); false stops.
using PieceFn = std::function<bool(std::span<const float>, std::span<const float>)>;

// Calling thread, while nothing else plays the plan's devices (an offline session's own, or
// live ones with the stream quiesced). Renders [start, end) in blocks of 512 frames
// with the selection (tag, index) as the block renderer takes it, tells every device
// `set_offline(offline)` around the render, and drops the plan's latency (or the selected
// track's) from the front. Returns the left and right channels.
std::pair<std::vector<float>, std::vector<float>> render_offline_ctl(const Plan& plan, std::uint64_t start,
                                                                     std::uint64_t end,
                                                                     std::uint64_t solo_tag,
                                                                     std::uint64_t solo_index, bool offline,
                                                                     const PieceFn& piece);

// The whole mix of render_offline_ctl (no selection) in two halves that give its very bits:
// what the master hears over the frames it renders (the tracks' sum, delay-compensated, in
// the same blocks of 512 frames from `start`, the plan's latency included), then the master
// chain alone over that sum. A plan whose tracks are compiled from the same project and audio
// as another's hands its feed to that plan's master, as long as that master reads nothing of
// the tracks but the sum (no sidechain key from a track).
std::uint64_t master_feed_frames(const Plan& plan, std::uint64_t start, std::uint64_t end);
// The tracks' part: master_feed_frames of the sum the master hears; the master chain is
// left untouched.
std::pair<std::vector<float>, std::vector<float>> render_master_feed(const Plan& plan, std::uint64_t start,
                                                                     std::uint64_t end, bool offline,
                                                                     const PieceFn& piece);
// The master's part over a feed rendered from `start` (the tracks are left untouched):
// render_offline_ctl's left and right channels, the plan's latency dropped from the front.
std::pair<std::vector<float>, std::vector<float>> render_master_over(const Plan& plan,
                                                                     std::span<const float> feed_left,
                                                                     std::span<const float> feed_right,
                                                                     std::uint64_t start, bool offline,
                                                                     const PieceFn& piece);

// Per-device statistics of a probed chain.
struct NodeStat {
  std::uint64_t frames = 0;
  double in_energy = 0;
  double out_energy = 0;
  double tap_sum = 0;
  std::uint64_t tap_frames = 0;
  float in_peak = 0;
  float out_peak = 0;
  float tap_max = 0;
  bool has_tap = false;
};

// The probed position that means the master chain.
inline constexpr std::uint64_t k_probe_master = std::numeric_limits<std::uint64_t>::max();

void probe_arm();
void probe_begin(std::uint64_t position);
std::vector<NodeStat> probe_take();

}  // namespace graph
