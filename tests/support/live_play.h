#pragma once
// Plays a range through the live session, for tests of what the running devices do (a hosted
// plugin taking a queued change, crashing or hanging): the engine's published plan rendered
// as the whole mix, its running devices told to render offline so that a loaded machine
// makes no plugin miss its deadline. Bounces no longer reach the running devices, so this is
// how a test makes them play.

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/offline.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"

namespace test {

inline engine::Bounce play_live(engine::Engine& engine, double start, double end, double rate = 48000.0) {
  const graph::PlanPtr plan = engine.shared().plan.published();
  const auto frame = [rate](double s) { return static_cast<std::uint64_t>(std::llround(s * rate)); };
  auto [left, right] =
      graph::render_offline_ctl(*plan, frame(start), frame(end), graph::k_select_none, 0, true,
                                [](std::span<const float>, std::span<const float>) { return true; });
  return engine::Bounce{std::move(left), std::move(right)};
}

}  // namespace test
