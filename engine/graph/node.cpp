/*
 * Numbers parameter sets and nodes from process-wide counters and brings a device up to its newest
 * set. The engine side builds a set with make_params, then lets a plan carry it or posts it with
 * send_params. On the render side, take_params compares serials and calls the device only when
 * there is something newer to take.
 */
#include "engine/graph/node.h"

namespace graph {

namespace {
std::atomic<std::uint64_t> g_param_serials{0};
std::atomic<std::uint64_t> g_node_serials{0};
std::atomic<std::uint64_t> g_latency_moves{0};
}  // namespace

Node::Node(std::unique_ptr<dsp::Processor> processor)
    : serial(g_node_serials.fetch_add(1, std::memory_order_relaxed) + 1), proc(std::move(processor)) {
  latency.store(proc ? proc->latency() : 0, std::memory_order_relaxed);
}

NodeParamsPtr make_params(dsp::ParamMap values, dsp::ParamMap source) {
  auto set = std::make_shared<NodeParams>();
  set->values = std::move(values);
  set->source = std::move(source);
  // Adding 1 makes the first serial 1, above the initial `applied` of 0, so a first set is not
  // mistaken for one already taken.
  set->serial = g_param_serials.fetch_add(1, std::memory_order_relaxed) + 1;
  return set;
}

void send_params(Node& node, NodeParamsPtr params) {
  node.params = params;
  node.sent.publish(std::move(params));
}

std::uint64_t params_made() noexcept { return g_param_serials.load(std::memory_order_relaxed); }

std::uint64_t latency_moves() noexcept { return g_latency_moves.load(std::memory_order_acquire); }

void take_params(Node& node, const NodeParams* want, std::uint64_t sent) noexcept {
  // Serials grow with every set made, so the larger one is the newer edit.
  node.sent.take();
  node.sent.drop_fading();
  const NodeParams* message = node.sent.current();
  // With `sent` at 6, a message of serial 7 is passed over and the plan's set of serial 5 stands.
  if (message != nullptr && message->serial <= sent && (want == nullptr || message->serial > want->serial))
    want = message;
  if (want == nullptr || want->serial <= node.applied || !node.proc) return;
  node.proc->set_params(want->values);
  node.applied = want->serial;
  // Counted after the store, so that a reader who sees the count sees the latency too.
  const std::uint32_t now = node.proc->latency();
  if (node.latency.load(std::memory_order_relaxed) == now) return;
  node.latency.store(now, std::memory_order_relaxed);
  g_latency_moves.fetch_add(1, std::memory_order_release);
}

}  // namespace graph
