/*
 * Runs a track's devices in order over one block, in place in the left and right buffers.
 * run_chain cuts the block into pieces when effect lanes exist, run_piece walks the nodes, and
 * run_device wraps process with the sidechain key, the latency-matched bypass and its fades. What
 * must survive between blocks lives in the nodes and the delay lines, each used under its own
 * lock; Scratch lends the working buffers. A realtime pass that finds a lock busy goes on without
 * that step.
 */
#include "engine/graph/chain.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/graph/automation_rt.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"

namespace graph::detail {

namespace {

using Lock = std::unique_lock<pdc::RtMutex>;

// May return a lock that is not held, so callers test owns_lock() before touching the guarded
// data.
Lock take(pdc::RtMutex& m, bool offline, RtCounters* counters) noexcept {
  Lock lock = pdc::render_lock(m, offline);
  if (!lock.owns_lock()) count_busy(counters);
  return lock;
}

// A device's parameters, set under the lock its processing takes: the set its plan carries,
// then the lanes of device `index` of `automation` at the block's position (none for a
// device without lanes).
struct Lanes {
  const graph::automation_rt::TrackAuto* automation = nullptr;
  std::size_t index = 0;
  const NodeParams* params = nullptr;
  std::uint64_t sent = UINT64_MAX;

  // The caller must hold node.mutex and have checked node.proc, which is dereferenced here. Lanes
  // come second so that they have the last word over the parameter set.
  void apply(Node& node, const dsp::BlockCtx& ctx) const noexcept {
    take_params(node, params, sent);
    if (automation != nullptr) automation->apply_fx(index, *node.proc, static_cast<double>(ctx.position));
  }
};

void process(Node& node, float* left, float* right, std::size_t n, const dsp::BlockCtx& ctx, bool offline,
             Lanes lanes, RtCounters* counters) noexcept {
  Lock lock = take(node.mutex, offline, counters);
  // On a busy lock or an empty node the buffers stay as they came, so the device's input passes
  // through.
  if (!lock.owns_lock() || !node.proc) return;
  lanes.apply(node, ctx);
  node.proc->process(std::span<float>(left, n), std::span<float>(right, n), ctx);
}

// Clamps a look-back of d frames so that the n frames read still lie inside the ring. With a
// capacity of 4096 and n = 512, d is cut to 3584; a block larger than the ring gives 0 instead of
// wrapping below zero.
std::uint64_t back_limit(const pdc::Ring& ring, std::size_t n, std::uint64_t d) noexcept {
  const std::size_t cap = ring.capacity();
  const std::uint64_t limit = n > cap ? 0 : cap - n;
  return std::min(d, limit);
}

// One device with its delay-compensation record.
void run_device(Node& node, const pdc::DevicePdc* rec, float* left, float* right, std::size_t n,
                dsp::BlockCtx ctx, Scratch& scratch, bool offline, std::size_t rest, Lanes lanes) noexcept {
  const bool bypassed = node.bypass.load(std::memory_order_relaxed);
  if (bypassed && lanes.automation != nullptr) {
    // A bypassed device still follows its lanes, so it resumes at their values.
    Lock lock = take(node.mutex, offline, scratch.counters);
    if (lock.owns_lock() && node.proc) lanes.apply(node, ctx);
    // The lanes are dropped here because the crossfade into bypass below may still call process,
    // which would apply them a second time.
    lanes = {nullptr, 0, lanes.params, lanes.sent};
  }
  if (rec == nullptr) {
    if (!bypassed) process(node, left, right, n, ctx, offline, lanes, scratch.counters);
    return;
  }
  // A keyed device has its input delayed by input_delay. This runs in bypass too, so the path
  // keeps its delay and the ring has no gap.
  if (rec->key_kind != pdc::k_key_none && rec->pre_line && rec->key_line) {
    Lock pre = take(rec->pre_line->mutex, offline, scratch.counters);
    if (pre.owns_lock()) {
      pdc::DelayLine& line = rec->pre_line->value;
      // Write before read: the tap then overwrites the same buffers with the delayed input.
      line.ring.write(left, right, n);
      line.tap.read(line.ring, rec->input_delay, offline, left, right, n);
      if (!bypassed) {
        bool filled = false;
        Lock key = take(rec->key_line->mutex, offline, scratch.counters);
        if (key.owns_lock()) {
          const pdc::TrackLine& src = rec->key_line->value;
          const pdc::Ring* ring =
              rec->key_kind == pdc::k_key_post ? &src.ring : (src.pre ? &*src.pre : nullptr);
          if (ring != nullptr) {
            // The read reaches back over the `rest` frames that follow this piece in the block.
            // For the first 64 of 256 frames, rest is 192, so with a key_offset of 0 the read
            // starts at pos - 256.
            const std::uint64_t back = back_limit(*ring, n, rec->key_offset + rest);
            ring->read(ring->pos - n - back, scratch.key_left.data(), scratch.key_right.data(), n);
            filled = true;
          }
        }
        // Without a readable key the device hears silence, not what an earlier device left in the
        // scratch buffers.
        if (!filled) {
          std::fill_n(scratch.key_left.begin(), n, 0.0f);
          std::fill_n(scratch.key_right.begin(), n, 0.0f);
        }
        // The spans point into scratch, so the key stays valid after its line is unlocked.
        ctx.sidechain = dsp::Sidechain{std::span<const float>(scratch.key_left.data(), n),
                                       std::span<const float>(scratch.key_right.data(), n)};
      }
    }
  }
  if (!rec->dry_line) {
    if (!bypassed) process(node, left, right, n, ctx, offline, lanes, scratch.counters);
    return;
  }
  // If the line is busy, the block is neither recorded nor faded: an active device just processes,
  // a bypassed one passes its input on.
  Lock dry_lock = take(rec->dry_line->mutex, offline, scratch.counters);
  if (!dry_lock.owns_lock()) {
    if (!bypassed) process(node, left, right, n, ctx, offline, lanes, scratch.counters);
    return;
  }
  pdc::DelayLine& line = rec->dry_line->value;
  // The dry signal must be stored before process overwrites it. Storing it while the device is
  // active also gives a later bypass its history.
  line.ring.write(left, right, n);
  float* dl = scratch.dry_left.data();
  float* dr = scratch.dry_right.data();
  if (!bypassed) {
    process(node, left, right, n, ctx, offline, lanes, scratch.counters);
    // After a bypass the delayed dry signal hands over to the device. The counter starts at
    // latency + k_glide, so the weight is held at 1 for the first `latency` frames, while the
    // device refills, and then falls to 0 over k_glide frames.
    if (!offline && line.fade > 0) {
      line.ring.read(line.ring.pos - n - back_limit(line.ring, n, line.fade_delay), dl, dr, n);
      for (std::size_t k = 0; k < n; ++k) {
        const double remain = line.fade > k ? static_cast<double>(line.fade - k) : 0.0;
        const float w = static_cast<float>(std::min(remain / pdc::k_glide, 1.0));
        left[k] += (dl[k] - left[k]) * w;
        right[k] += (dr[k] - right[k]) * w;
      }
      line.fade = line.fade > n ? line.fade - n : 0;
    } else if (offline) {
      line.fade = 0;
    }
    line.active = true;
    return;
  }
  // Bypass plays the dry signal late by the device's latency, so switching it does not shift the
  // track in time.
  const std::uint64_t back = back_limit(line.ring, n, rec->latency);
  // The first bypassed piece runs the device once more and ramps from its output to the dry
  // signal. With n = 4 the weights are 0.25, 0.5, 0.75 and 1, so the next piece can continue on
  // dry alone.
  if (!offline && line.active) {
    line.ring.read(line.ring.pos - n - back, dl, dr, n);
    process(node, left, right, n, ctx, offline, lanes, scratch.counters);
    for (std::size_t k = 0; k < n; ++k) {
      const float w = static_cast<float>(k + 1) / static_cast<float>(n);
      left[k] += w * (dl[k] - left[k]);
      right[k] += w * (dr[k] - right[k]);
    }
  } else {
    line.ring.read(line.ring.pos - n - back, left, right, n);
  }
  // Arms the return fade on every bypassed piece. The delay is stored in the line so that the fade
  // continues from the one heard during bypass.
  line.active = false;
  line.fade_delay = rec->latency;
  line.fade = rec->latency + pdc::k_glide;
}

struct Measure {
  double energy = 0;
  float peak = 0;
};

// Energy is the mean of both channels' squares, summed over frames: a frame with 1 on both sides
// adds 1. Peak is the larger magnitude of either side.
Measure measure(const float* left, const float* right, std::size_t n) noexcept {
  Measure m;
  for (std::size_t k = 0; k < n; ++k) {
    m.energy += 0.5 * (static_cast<double>(left[k]) * left[k] + static_cast<double>(right[k]) * right[k]);
    m.peak = std::max({m.peak, std::fabs(left[k]), std::fabs(right[k])});
  }
  return m;
}

// A device's first tap reading (a compressor's gain reduction, for instance), or none when
// the device is bypassed or offers no tap. Probing renders are offline, so this waits.
std::optional<float> tap_reading(Node& node) noexcept {
  if (node.bypass.load(std::memory_order_relaxed)) return std::nullopt;
  Lock lock = take(node.mutex, true, nullptr);
  if (!node.proc) return std::nullopt;
  const std::shared_ptr<dsp::tap::FxTap> tap = node.proc->tap();
  if (!tap) return std::nullopt;
  return tap->bin(0);
}

void run_piece(std::span<const NodePtr> nodes, std::span<const NodeParamsPtr> params,
               std::span<const pdc::DevicePdc> records, const graph::automation_rt::TrackAuto* automation,
               float* left, float* right, std::size_t n, const dsp::BlockCtx& ctx, Scratch& scratch,
               bool offline, std::size_t rest, std::vector<NodeStat>* probe) noexcept {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    // Records and params may be shorter than nodes; a device past their end runs with null for
    // them.
    const pdc::DevicePdc* rec = i < records.size() ? &records[i] : nullptr;
    // A device without a lane of its own gets no automation, which spares it the extra lock while
    // bypassed.
    const Lanes lanes{automation != nullptr && automation->has_fx_lane(i) ? automation : nullptr, i,
                      i < params.size() ? params[i].get() : nullptr, scratch.sent};
    if (probe == nullptr) {
      run_device(node, rec, left, right, n, ctx, scratch, offline, rest, lanes);
      continue;
    }
    // Probing runs only on offline analysis threads, where growing the list is allowed.
    const Measure in = measure(left, right, n);
    run_device(node, rec, left, right, n, ctx, scratch, true, rest, lanes);
    const Measure out = measure(left, right, n);
    const std::optional<float> reading = tap_reading(node);
    if (probe->size() <= i) probe->resize(i + 1);
    NodeStat& st = (*probe)[i];
    st.frames += n;
    st.in_energy += in.energy;
    st.out_energy += out.energy;
    st.in_peak = std::max(st.in_peak, in.peak);
    st.out_peak = std::max(st.out_peak, out.peak);
    if (reading && std::isfinite(*reading)) {
      st.has_tap = true;
      // Weighted by frames so that pieces of unequal length count by duration: a reading of 3 over
      // 64 frames adds 192.
      st.tap_sum += static_cast<double>(n) * *reading;
      st.tap_max = std::max(st.tap_max, *reading);
      if (*reading > 0.5f) st.tap_frames += n;
    }
  }
}

}  // namespace

void run_chain(std::span<const NodePtr> nodes, std::span<const NodeParamsPtr> params,
               std::span<const pdc::DevicePdc> records, const graph::automation_rt::TrackAuto* automation,
               float* left, float* right, std::size_t n, const dsp::BlockCtx& ctx, Scratch& scratch,
               bool offline, std::vector<NodeStat>* probe) noexcept {
  if (n == 0 || nodes.empty()) return;
  if (automation == nullptr || !automation->has_fx()) {
    run_piece(nodes, params, records, nullptr, left, right, n, ctx, scratch, offline, 0, probe);
    return;
  }
  // Pieces of at most 64 frames; each device takes its lanes' values at the piece's start,
  // under the lock its processing holds.
  std::size_t offset = 0;
  while (offset < n) {
    const std::size_t rest = n - offset;
    // Dividing what is left by the pieces still needed avoids a tiny last piece: 130 frames become
    // 44, 43 and 43, not 64, 64 and 2. A piece is at least 1 frame, so the loop ends.
    const std::size_t c = std::max<std::size_t>(1, (rest + 63) / 64);
    const std::size_t piece = (rest + c - 1) / c;
    dsp::BlockCtx sub = ctx;
    sub.position = ctx.position + offset;
    run_piece(nodes, params, records, automation, left + offset, right + offset, piece, sub, scratch, offline,
              rest - piece, probe);
    offset += piece;
  }
}

}  // namespace graph::detail
