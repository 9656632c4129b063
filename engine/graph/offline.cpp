/*
 * Renders a stretch of a plan's timeline into left and right buffers, in whole or split at the sum
 * the master hears. The public renders differ in the part, frame count and latency they give
 * render_part, which primes automation, resets devices and delay lines, runs the blocks, flushes
 * and resets again. A split render takes two calls: render_master_feed keeps the latency in front
 * of its sum, and render_master_over drops it once the master has played. Around a render,
 * probe_arm, probe_begin and probe_take collect node statistics in a record private to the thread.
 */
#include "engine/graph/offline.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>

#include "engine/graph/automation_rt.h"
#include "engine/graph/chain.h"
#include "engine/graph/plan.h"
#include "engine/graph/plan_reset.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"

namespace graph {

namespace {

// Which devices an offline render plays: all of them, the tracks' alone (up to the sum the
// master hears) or the master's alone (over that sum).
enum class Part { whole, tracks, master };

// Every automated device parameter of `part` at its value at `pos`, before the first block.
void prime_automation(const Plan& plan, std::uint64_t pos, Part part) {
  const double at = static_cast<double>(pos);
  // The plan's parameters go first: taken at the first block, they would undo the lanes.
  auto force = [&](const std::optional<graph::automation_rt::FxAuto>& fx, const NodePtr& node,
                   const NodeParamsPtr& params) {
    if (!fx || !node) return;
    std::lock_guard lock(node->mutex);
    // Called without a serial limit, so a set sent to the node counts as well as the plan's. It is
    // then noted as applied, and the first block does not hand it over again on top of the lane
    // values.
    take_params(*node, params.get());
    if (node->proc) fx->apply(*node->proc, true, at);
  };
  auto inserts = [&](const graph::automation_rt::TrackAuto& a, const std::vector<NodePtr>& chain,
                     const std::vector<NodeParamsPtr>& params) {
    for (std::size_t i = 0; i < a.inserts.size() && i < chain.size(); ++i)
      force(a.inserts[i], chain[i], i < params.size() ? params[i] : nullptr);
  };
  if (part != Part::master) {
    for (const auto& t : plan.tracks) {
      if (!t.automation) continue;
      force(t.automation->instrument, t.instrument, t.instrument_params);
      inserts(*t.automation, t.chain, t.chain_params);
    }
  }
  if (plan.master_auto && part != Part::tracks)
    inserts(*plan.master_auto, plan.master_chain, plan.master_params);
}

}  // namespace

namespace {

constexpr std::uint64_t k_offline_block = 512;
constexpr std::size_t k_flush_frames = 64;

struct Capture {
  std::uint64_t position = 0;
  std::vector<NodeStat> stats;
};

struct Probe {
  bool armed = false;
  std::optional<Capture> capture;
};

// One probe per thread: arming, beginning, looking up and taking must all happen on the same one.
thread_local Probe t_probe;

template <class Fn>
void each_node(const Plan& plan, Part part, Fn fn) {
  if (part != Part::master) {
    for (const auto& t : plan.tracks) {
      if (t.instrument) fn(*t.instrument);
      for (const auto& node : t.chain) fn(*node);
    }
  }
  if (part != Part::tracks)
    for (const auto& node : plan.master_chain) fn(*node);
}

}  // namespace

namespace detail {
// Matches the exact position, not a range: after a capture begun at 1024, a lookup at 1000 gives
// null. The pointer leads into the thread's capture, so it must not be kept past the next arm,
// begin or take.
std::vector<NodeStat>* probe_for(std::uint64_t position) noexcept {
  if (!t_probe.capture || t_probe.capture->position != position) return nullptr;
  return &t_probe.capture->stats;
}
}  // namespace detail

void probe_arm() {
  t_probe.armed = true;
  t_probe.capture.reset();
}

void probe_begin(std::uint64_t position) {
  if (!t_probe.armed) return;
  t_probe.capture = Capture{position, {}};
}

// Disarms the probe too, and gives an empty list when no position was begun.
std::vector<NodeStat> probe_take() {
  t_probe.armed = false;
  std::vector<NodeStat> out;
  if (t_probe.capture) out = std::move(t_probe.capture->stats);
  t_probe.capture.reset();
  return out;
}

namespace {

// The frames an offline render of [start, end) renders: the range and the latency in front
// of it, which the render drops.
std::uint64_t latency_of(const Plan& plan, std::uint64_t solo_tag, std::uint64_t solo_index) {
  if (solo_tag == k_select_none) return plan.pdc.total;
  // A track index past the end gives 0, so nothing is dropped from the front.
  if (solo_index >= plan.tracks.size()) return 0;
  const auto& p = plan.tracks[solo_index].pdc;
  return solo_tag == k_select_after_chain ? p.out_latency : p.in_latency;
}

// The offline render of `total` frames from `start` in blocks of 512 frames, `latency` of them
// dropped from the front. The master's part plays over `feed` (that many frames of what the
// master hears); the tracks' part leaves that sum and drops nothing.
std::pair<std::vector<float>, std::vector<float>> render_part(const Plan& plan, Part part,
                                                              std::uint64_t start, std::uint64_t total,
                                                              std::uint64_t latency, BlockIn in, bool offline,
                                                              const PieceFn& piece,
                                                              std::span<const float> feed_left = {},
                                                              std::span<const float> feed_right = {}) {
  // The buffers hold the latency frames as well. They are cut only at the end, so an index here
  // stays the distance from `start`.
  std::vector<float> left(total, 0.0f), right(total, 0.0f);
  if (part == Part::master) {
    std::copy_n(feed_left.begin(), std::min<std::size_t>(total, feed_left.size()), left.begin());
    std::copy_n(feed_right.begin(), std::min<std::size_t>(total, feed_right.size()), right.begin());
  }
  auto scratch = Scratch::create();

  prime_automation(plan, start, part);
  each_node(plan, part, [offline](Node& node) {
    std::lock_guard lock(node.mutex);
    if (!node.proc) return;
    node.proc->set_offline(offline);
    node.proc->reset();
  });
  pdc::reset(plan);

  // Set whatever `offline` says, which only decides what the devices are told. Blocks then wait
  // for a busy device instead of putting its MIDI off, and leave live input out.
  in.offline = true;
  in.reset = true;
  in.before_master = part == Part::tracks;
  const auto block = [&](std::uint64_t pos, bool playing, const BlockIn& b, std::span<float> l,
                         std::span<float> r) {
    if (part == Part::master)
      render_master_block(plan, pos, playing, *scratch, b, l, r);
    else
      render_block(plan, pos, playing, *scratch, b, l, r);
  };
  std::uint64_t rendered = 0;
  while (rendered < total) {
    // The last block is shortened to fit: 1200 frames run as 512, 512 and 176.
    const std::uint64_t k = std::min(total - rendered, k_offline_block);
    block(start + rendered, true, in, std::span<float>(left.data() + rendered, k),
          std::span<float>(right.data() + rendered, k));
    // Only the first block resets; repeating it would end held notes and chase the controllers
    // again at every block.
    in.reset = false;
    // Frames inside the latency are never offered to `piece`. With a latency of 700, the first
    // block (0 to 512) hands over nothing and the second gives 700 to 1024, which is 324 frames.
    const std::uint64_t from = std::max(rendered, latency);
    rendered += k;
    if (from < rendered) {
      const std::span<const float> l(left.data() + from, rendered - from);
      const std::span<const float> r(right.data() + from, rendered - from);
      // A false return stops the render after this block. Lowering `total` makes the resize below
      // keep just what was rendered.
      if (!piece(l, r)) {
        total = rendered;
        break;
      }
    }
  }

  // One short block with the transport stopped follows, even after an early stop. For the tracks,
  // its reset ends the notes still held and lifts the pedal.
  std::vector<float> flush_l(k_flush_frames), flush_r(k_flush_frames);
  BlockIn flush;
  flush.reset = true;
  flush.offline = true;
  flush.before_master = part == Part::tracks;
  // The flush only settles the devices; a probe measures the render, not it.
  std::optional<Capture> probing;
  probing.swap(t_probe.capture);
  block(start + rendered, false, flush, flush_l, flush_r);
  // Back in place for probe_take; while it was out, probe_for gave null for every position.
  probing.swap(t_probe.capture);
  // Nodes are shared between plans, so offline mode must not outlast this render.
  each_node(plan, part, [](Node& node) {
    std::lock_guard lock(node.mutex);
    if (!node.proc) return;
    node.proc->reset();
    node.proc->set_offline(false);
  });
  pdc::reset(plan);

  left.resize(total);
  right.resize(total);
  // The erase below would run past the buffer if fewer frames than the latency were there. An
  // empty range, whose total equals the latency, also ends here with empty buffers.
  if (total <= latency) {
    left.clear();
    right.clear();
  } else {
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(latency));
    right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(latency));
  }
  return {std::move(left), std::move(right)};
}

}  // namespace

std::pair<std::vector<float>, std::vector<float>> render_offline_ctl(const Plan& plan, std::uint64_t start,
                                                                     std::uint64_t end,
                                                                     std::uint64_t solo_tag,
                                                                     std::uint64_t solo_index, bool offline,
                                                                     const PieceFn& piece) {
  const std::uint64_t latency = latency_of(plan, solo_tag, solo_index);
  BlockIn in;
  in.solo_tag = solo_tag;
  in.solo_index = solo_index;
  // An `end` before `start` counts as an empty range; the plain unsigned subtraction would wrap to
  // a huge length.
  return render_part(plan, Part::whole, start, (end >= start ? end - start : 0) + latency, latency, in,
                     offline, piece);
}

// A range of 1000 frames with a plan latency of 200 needs a feed of 1200, which render_master_over
// cuts back to 1000.
std::uint64_t master_feed_frames(const Plan& plan, std::uint64_t start, std::uint64_t end) {
  return (end >= start ? end - start : 0) + plan.pdc.total;
}

std::pair<std::vector<float>, std::vector<float>> render_master_feed(const Plan& plan, std::uint64_t start,
                                                                     std::uint64_t end, bool offline,
                                                                     const PieceFn& piece) {
  return render_part(plan, Part::tracks, start, master_feed_frames(plan, start, end), 0, BlockIn{}, offline,
                     piece);
}

std::pair<std::vector<float>, std::vector<float>> render_master_over(const Plan& plan,
                                                                     std::span<const float> feed_left,
                                                                     std::span<const float> feed_right,
                                                                     std::uint64_t start, bool offline,
                                                                     const PieceFn& piece) {
  // The shorter channel sets the length. The latency is capped by it, so a feed no longer than the
  // latency gives empty buffers.
  const std::uint64_t frames = std::min(feed_left.size(), feed_right.size());
  return render_part(plan, Part::master, start, frames, std::min(frames, plan.pdc.total), BlockIn{}, offline,
                     piece, feed_left, feed_right);
}

}  // namespace graph

namespace pdc {

namespace {
// Absent lines are skipped, and the others are cleared under their own mutex. The dry line also
// goes back to inactive with its fade at 0, so no half-done fade carries over.
void clear_devices(const std::vector<DevicePdc>& devices) {
  for (const auto& d : devices) {
    if (d.dry_line) {
      std::lock_guard lock(d.dry_line->mutex);
      d.dry_line->value.ring.clear();
      d.dry_line->value.tap.clear();
      d.dry_line->value.fade = 0;
      d.dry_line->value.active = false;
    }
    if (d.pre_line) {
      std::lock_guard lock(d.pre_line->mutex);
      d.pre_line->value.ring.clear();
      d.pre_line->value.tap.clear();
    }
  }
}
}  // namespace

// Runs before the first block and again after the flush, so delayed audio does not cross from one
// render into the next. It holds one mutex at a time and therefore imposes no lock order.
void reset(const graph::Plan& plan) {
  for (const auto& t : plan.tracks) {
    if (t.pdc.line) {
      std::lock_guard lock(t.pdc.line->mutex);
      t.pdc.line->value.ring.clear();
      if (t.pdc.line->value.pre) t.pdc.line->value.pre->clear();
      t.pdc.line->value.declick.clear();
    }
    if (t.pdc.out_tap) {
      std::lock_guard lock(t.pdc.out_tap->mutex);
      t.pdc.out_tap->value.clear();
    }
    for (const auto& s : t.pdc.sends) {
      if (!s.tap) continue;
      std::lock_guard lock(s.tap->mutex);
      s.tap->value.clear();
    }
    clear_devices(t.pdc.devices);
  }
  clear_devices(plan.pdc.master);
  if (plan.pdc.declick) {
    std::lock_guard lock(plan.pdc.declick->mutex);
    plan.pdc.declick->value.clear();
  }
}

}  // namespace pdc
