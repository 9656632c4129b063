#include "engine/engine/offline_render.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/session.h"
#include "engine/graph/offline.h"
#include "engine/graph/render.h"

namespace engine {

SessionSeed seed_session(const EngineState& state) {
  SessionSeed seed;
  seed.project = state.project;
  seed.audio = state.audio;
  seed.live_plugins = state.ext;
  seed.host = state.plugin_host;
  seed.sample_rate = state.sample_rate;
  return seed;
}

util::Result<Bounce> render_offline(Engine& engine, SessionMode mode, const OfflineTap& tap,
                                    std::uint64_t from, std::uint64_t to) {
  const SessionSeed seed = seed_session(*engine.lock_state());
  std::vector<std::string> warnings;
  Session session;
  session.audio = seed.audio;
  session.ext = load_offline_plugins(seed, mode, false, warnings);
  const graph::PlanPtr plan = build_session(seed.project, seed.sample_rate, mode, session);

  std::uint64_t tag = graph::k_select_none;
  std::uint64_t index = graph::k_probe_master;
  if (tap.track_id) {
    const auto it = std::find_if(plan->tracks.begin(), plan->tracks.end(),
                                 [&](const graph::PTrack& t) { return t.id == *tap.track_id; });
    if (it == plan->tracks.end()) return util::fail("track is not in the audio graph");
    tag = tap.before_inserts ? graph::k_select_before_chain : graph::k_select_after_chain;
    index = static_cast<std::uint64_t>(it - plan->tracks.begin());
  }
  if (tap.probe) graph::probe_begin(index);
  auto [left, right] =
      graph::render_offline_ctl(*plan, from, std::max(from, to), tag, tap.track_id ? index : 0, true,
                                [](std::span<const float>, std::span<const float>) { return true; });
  warn_failed_plugins(seed.project, session.ext, mode, warnings);
  if (!warnings.empty()) {
    StateGuard state = engine.lock_state();
    state->warnings.insert(state->warnings.end(), warnings.begin(), warnings.end());
  }
  return Bounce{std::move(left), std::move(right)};
}

}  // namespace engine
