#include "engine/graph/node.h"

namespace graph {

namespace {
std::atomic<std::uint64_t> g_param_serials{0};
std::atomic<std::uint64_t> g_node_serials{0};
}  // namespace

Node::Node(std::unique_ptr<dsp::Processor> processor)
    : serial(g_node_serials.fetch_add(1, std::memory_order_relaxed) + 1), proc(std::move(processor)) {
  latency.store(proc ? proc->latency() : 0, std::memory_order_relaxed);
}

NodeParamsPtr make_params(dsp::ParamMap values, dsp::ParamMap source) {
  auto set = std::make_shared<NodeParams>();
  set->values = std::move(values);
  set->source = std::move(source);
  set->serial = g_param_serials.fetch_add(1, std::memory_order_relaxed) + 1;
  return set;
}

void take_params(Node& node, const NodeParams* want) noexcept {
  if (want == nullptr || want->serial == node.applied || !node.proc) return;
  node.proc->set_params(want->values);
  node.applied = want->serial;
  node.latency.store(node.proc->latency(), std::memory_order_relaxed);
}

}  // namespace graph
