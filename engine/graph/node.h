#pragma once
// One live device instance, owned by the engine's device table and shared with every plan.
// Every call into the processor happens under `mutex`: the render side holds it around a
// device's block (the audio thread only try-locks it, an offline render waits for it), and
// the engine side takes it only while no stream plays the plans (offline work, a closed
// output). Parameters never wait for it: an edit builds the device's whole map as a
// NodeParams, the next plan carries it, and the render side hands it to the device at the
// top of the first block that plan plays. An edit that changes only a device's values (its
// node stays) sends the set to the node itself as a message instead, without a new plan:
// the render side takes whichever set is newer, the plan's or the node's. Changes of a
// device's state text or of its parameter names are built as a new Node off the audio thread
// and swapped in with the plan.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/dsp/processor.h"
#include "engine/pdc/rt_mutex.h"
#include "engine/util/handoff.h"

namespace graph {

// A device's whole parameter map as one edit left it: every row of its table (the record's
// value or the row's default) under the same names from edit to edit, so that the device
// refreshes its own copy in place. Immutable once built; freed with the last plan that
// carries it, never on the audio thread.
struct NodeParams {
  dsp::ParamMap values;
  dsp::ParamMap source;      // what the record (with its automation) gave; an edit compares it
  std::uint64_t serial = 0;  // unique per set: addresses are reused, serials are not
};
using NodeParamsPtr = std::shared_ptr<const NodeParams>;

struct Node {
  explicit Node(std::unique_ptr<dsp::Processor> processor);

  // Unique per node: addresses are reused, serials are not.
  const std::uint64_t serial;

  pdc::RtMutex mutex;
  std::unique_ptr<dsp::Processor> proc;
  std::atomic<bool> bypass{false};  // kept equal to the device record's bypass by the engine
  // The device's latency with the parameters it last took; written under `mutex`, read by the
  // plan compiler and the latency watch without it. Every change after the node was made is
  // counted in latency_moves().
  std::atomic<std::uint32_t> latency{0};

  // Engine side, under the engine lock: the parameters the next plan carries, and the state
  // text the device was built with.
  NodeParamsPtr params;
  std::optional<std::string> state;
  // Under `mutex`: the serial of the set the device took last (0: none yet).
  std::uint64_t applied = 0;
  // Parameter sets sent to the device between plans (see send_params). The engine side
  // publishes; the side that holds `mutex` takes, so one reader at a time.
  util::Handoff<NodeParams> sent;
};

using NodePtr = std::shared_ptr<Node>;

// A new parameter set of `values` (given as `source`) with a serial of its own. Engine side.
NodeParamsPtr make_params(dsp::ParamMap values, dsp::ParamMap source);

// Makes `node.params` the set the device takes at the top of a later block without waiting
// for a plan to carry it. Engine side, under the engine lock; never takes node.mutex.
void send_params(Node& node, NodeParamsPtr params);

// The serial of the newest parameter set made so far in the process. Engine side: published
// after sending, it tells the render side which sent sets a block may take.
std::uint64_t params_made() noexcept;

// How many times, in this process, a device noted a latency other than the one it had: a
// reader that saw the same count before any latency it read knows that every node made by
// then still reports what it read. Any thread, lock-free.
std::uint64_t latency_moves() noexcept;

// Hands the device the newer of `want` (the set its plan carries) and the last set sent to
// it (when its serial is at most `sent`), unless it took that one or a newer one already, and
// notes the latency it then has. Every device of one block takes what was sent before the
// block began when `sent` is read once for the block. Caller holds node.mutex; allocates and
// frees nothing once the device has taken a set of the same names (audio thread).
void take_params(Node& node, const NodeParams* want, std::uint64_t sent = UINT64_MAX) noexcept;

}  // namespace graph
