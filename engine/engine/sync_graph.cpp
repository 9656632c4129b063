#include <mutex>
#include <string_view>
#include <unordered_set>

#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/midi_in/route.h"

namespace engine {

namespace {

// Makes or updates the built-in device of a record. Parameters and state reach a live
// device under its node lock (the audio thread then skips it for at most one block).
void sync_builtin(EngineState& state, const model::Plugin& rec, std::unordered_set<std::string_view>& seen) {
  seen.insert(rec.id);
  auto node_it = state.nodes.find(rec.id);
  auto type_it = state.node_types.find(rec.id);
  const bool same =
      node_it != state.nodes.end() && type_it != state.node_types.end() && type_it->second == rec.type;
  graph::NodePtr node;
  if (same) {
    node = node_it->second;
  } else {
    std::unique_ptr<dsp::Processor> proc = dsp::create(rec.type);
    if (!proc) {
      state.nodes.erase(rec.id);
      state.node_types.erase(rec.id);
      state.taps.erase(rec.id);
      return;
    }
    proc->prepare(static_cast<float>(state.sample_rate), static_cast<std::uint32_t>(graph::k_max_block));
    node = std::make_shared<graph::Node>(std::move(proc));
    state.nodes[rec.id] = node;
    state.node_types[rec.id] = rec.type;
    if (auto tap = node->proc->tap()) {
      state.taps[rec.id] = std::move(tap);
    } else {
      state.taps.erase(rec.id);
    }
  }
  std::lock_guard lock(node->mutex);
  node->proc->set_state(rec.state ? std::optional<std::string_view>(*rec.state) : std::nullopt);
  node->proc->set_params(rec.params);
  node->bypass.store(rec.bypass, std::memory_order_relaxed);
}

}  // namespace

void sync_graph(EngineState& state, io::Shared& shared) {
  // Ids are borrowed from the project, which nothing changes while this runs.
  std::unordered_set<std::string_view> seen;
  for (const model::Plugin* rec : state.project.all_plugins()) {
    if (rec->kind == model::PluginKind::builtin) sync_builtin(state, *rec, seen);
  }
  // Hosted plugins are loaded through the installed plugin host; without one they have no
  // instance and the plan passes their signal through.
  for (auto it = state.nodes.begin(); it != state.nodes.end();) {
    if (seen.count(it->first) == 0 && state.ext.count(it->first) == 0) {
      state.node_types.erase(it->first);
      state.taps.erase(it->first);
      it = state.nodes.erase(it);
    } else {
      ++it;
    }
  }
  std::unordered_set<std::string_view> track_ids;
  for (const auto& t : state.project.tracks) {
    track_ids.insert(t.id);
    auto& rt = state.track_rts[t.id];
    if (!rt) rt = std::make_shared<graph::TrackRt>();
  }
  for (auto it = state.track_rts.begin(); it != state.track_rts.end();) {
    it = track_ids.count(it->first) == 0 ? state.track_rts.erase(it) : std::next(it);
  }
  midi_in::sync(state.project);
  publish_plan(state, shared);
}

}  // namespace engine
