#include "engine/graph/offline.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine/graph/automation_rt.h"
#include "engine/graph/chain.h"
#include "engine/graph/plan.h"
#include "engine/graph/plan_reset.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"

namespace graph {

namespace {

// Every automated device parameter at its value at `pos`, before the first block.
void prime_automation(const Plan& plan, std::uint64_t pos) {
  const double at = static_cast<double>(pos);
  // The plan's parameters go first: taken at the first block, they would undo the lanes.
  auto force = [&](const std::optional<automation_rt::FxAuto>& fx, const NodePtr& node,
                   const NodeParamsPtr& params) {
    if (!fx || !node) return;
    std::lock_guard lock(node->mutex);
    take_params(*node, params.get());
    if (node->proc) fx->apply(*node->proc, true, at);
  };
  auto inserts = [&](const automation_rt::TrackAuto& a, const std::vector<NodePtr>& chain,
                     const std::vector<NodeParamsPtr>& params) {
    for (std::size_t i = 0; i < a.inserts.size() && i < chain.size(); ++i)
      force(a.inserts[i], chain[i], i < params.size() ? params[i] : nullptr);
  };
  for (const auto& t : plan.tracks) {
    if (!t.automation) continue;
    force(t.automation->instrument, t.instrument, t.instrument_params);
    inserts(*t.automation, t.chain, t.chain_params);
  }
  if (plan.master_auto) inserts(*plan.master_auto, plan.master_chain, plan.master_params);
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

thread_local Probe t_probe;

template <class Fn>
void each_node(const Plan& plan, Fn fn) {
  for (const auto& t : plan.tracks) {
    if (t.instrument) fn(*t.instrument);
    for (const auto& node : t.chain) fn(*node);
  }
  for (const auto& node : plan.master_chain) fn(*node);
}

}  // namespace

namespace detail {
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

std::vector<NodeStat> probe_take() {
  t_probe.armed = false;
  std::vector<NodeStat> out;
  if (t_probe.capture) out = std::move(t_probe.capture->stats);
  t_probe.capture.reset();
  return out;
}

std::pair<std::vector<float>, std::vector<float>> render_offline_ctl(const Plan& plan, std::uint64_t start,
                                                                     std::uint64_t end,
                                                                     std::uint64_t solo_tag,
                                                                     std::uint64_t solo_index, bool offline,
                                                                     const PieceFn& piece) {
  std::uint64_t latency = 0;
  if (solo_tag == k_select_none) {
    latency = plan.pdc.total;
  } else if (solo_index < plan.tracks.size()) {
    const auto& p = plan.tracks[solo_index].pdc;
    latency = solo_tag == k_select_after_chain ? p.out_latency : p.in_latency;
  }
  std::uint64_t total = (end >= start ? end - start : 0) + latency;
  std::vector<float> left(total, 0.0f), right(total, 0.0f);
  auto scratch = Scratch::create();

  prime_automation(plan, start);
  each_node(plan, [offline](Node& node) {
    std::lock_guard lock(node.mutex);
    if (!node.proc) return;
    node.proc->set_offline(offline);
    node.proc->reset();
  });
  pdc::reset(plan);

  BlockIn in;
  in.solo_tag = solo_tag;
  in.solo_index = solo_index;
  in.offline = true;
  in.reset = true;
  std::uint64_t rendered = 0;
  while (rendered < total) {
    const std::uint64_t k = std::min(total - rendered, k_offline_block);
    render_block(plan, start + rendered, true, *scratch, in, std::span<float>(left.data() + rendered, k),
                 std::span<float>(right.data() + rendered, k));
    in.reset = false;
    const std::uint64_t from = std::max(rendered, latency);
    rendered += k;
    if (from < rendered) {
      const std::span<const float> l(left.data() + from, rendered - from);
      const std::span<const float> r(right.data() + from, rendered - from);
      if (!piece(l, r)) {
        total = rendered;
        break;
      }
    }
  }

  std::vector<float> flush_l(k_flush_frames), flush_r(k_flush_frames);
  BlockIn flush;
  flush.reset = true;
  flush.offline = true;
  // The flush only settles the devices; a probe measures the render, not it.
  std::optional<Capture> probing;
  probing.swap(t_probe.capture);
  render_block(plan, start + rendered, false, *scratch, flush, flush_l, flush_r);
  probing.swap(t_probe.capture);
  each_node(plan, [](Node& node) {
    std::lock_guard lock(node.mutex);
    if (!node.proc) return;
    node.proc->reset();
    node.proc->set_offline(false);
  });
  pdc::reset(plan);

  left.resize(total);
  right.resize(total);
  if (total <= latency) {
    left.clear();
    right.clear();
  } else {
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(latency));
    right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(latency));
  }
  return {std::move(left), std::move(right)};
}

}  // namespace graph

namespace pdc {

namespace {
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
