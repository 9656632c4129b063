#pragma once
// Internal pieces of the block renderer shared by its source files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/graph/node.h"
#include "engine/graph/offline.h"
#include "engine/pdc/layout.h"

namespace graph::automation_rt {
class TrackAuto;
}

namespace graph {

struct Plan;
struct PTrack;
struct BlockIn;
struct RtCounters;
class Scratch;

namespace detail {

// Runs a chain over one block: sub-blocks at automation boundaries, sidechain keys, bypass
// handling of devices with latency; the probing form when `probe` is set. Each device first
// takes its entry of `params` (as long as `nodes`, or empty).
void run_chain(std::span<const NodePtr> nodes, std::span<const NodeParamsPtr> params,
               std::span<const pdc::DevicePdc> records, const graph::automation_rt::TrackAuto* automation,
               float* left, float* right, std::size_t n, const dsp::BlockCtx& ctx, Scratch& scratch,
               bool offline, std::vector<NodeStat>* probe) noexcept;

// MIDI delivery and the instrument of one track; leaves the block's MIDI in scratch.midi.
void deliver_midi(const Plan& plan, const PTrack& track, std::uint64_t pos, bool playing, std::size_t n,
                  Scratch& scratch, const BlockIn& in, float* left, float* right,
                  const dsp::BlockCtx& base) noexcept;

// The capture of the thread-local probe for this chain position, or null.
std::vector<NodeStat>* probe_for(std::uint64_t position) noexcept;

// Counts a shared record found locked and skipped, when there are counters.
void count_busy(RtCounters* counters) noexcept;

}  // namespace detail
}  // namespace graph
