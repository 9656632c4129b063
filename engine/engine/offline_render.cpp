#include "engine/engine/offline_render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/render_jobs.h"
#include "engine/engine/session.h"
#include "engine/graph/offline.h"
#include "engine/graph/render.h"
#include "engine/model/timeline_limit.h"

namespace engine {

namespace {

// The two minutes a tail may add after the timeline's end.
constexpr double k_tail_room_s = 120.0;

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> free_memory_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return std::nullopt;
  std::optional<std::uint64_t> out;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      out = static_cast<std::uint64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(f);
  return out;
}

std::string gigabytes(double bytes) { return fmt::format("{:.1f} GB", bytes / 1e9); }

}  // namespace

std::optional<std::string> render_span_refusal(std::uint64_t from, std::uint64_t to, double rate,
                                               std::optional<std::uint64_t> available_bytes) {
  if (to <= from || !(rate > 0)) return std::nullopt;
  const double end_s = static_cast<double>(to) / rate;
  if (end_s > model::k_timeline_seconds + k_tail_room_s)
    return fmt::format(
        "the render would reach {:.10g} s into the song, past the end of the timeline: renders stay within "
        "its first 24 hours (86,400 s)",
        end_s);
  if (!available_bytes) available_bytes = free_memory_bytes();
  if (!available_bytes) return std::nullopt;
  // Two channels of 32-bit samples, and as much again for what is made of them (a file's
  // samples, a measurement's copies).
  const double needed = static_cast<double>(to - from) * 2.0 * 4.0 * 2.0;
  if (needed > static_cast<double>(*available_bytes))
    return fmt::format(
        "rendering {:.10g} s of audio needs about {} of memory and this computer has {} free: render a "
        "shorter range",
        static_cast<double>(to - from) / rate, gigabytes(needed),
        gigabytes(static_cast<double>(*available_bytes)));
  return std::nullopt;
}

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
  const SessionSeed seed = seed_session(*engine.read_state());
  if (auto refused = render_span_refusal(from, to, seed.sample_rate)) return util::fail(std::move(*refused));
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
  auto [left, right] = graph::render_offline_ctl(
      *plan, from, std::max(from, to), tag, tap.track_id ? index : 0, true,
      [](std::span<const float>, std::span<const float>) { return !render_cancelled(); });
  if (render_cancelled()) return util::fail(std::string(k_render_cancelled));
  warn_failed_plugins(seed.project, session.ext, mode, warnings);
  if (!warnings.empty()) {
    StateGuard state = engine.lock_state();
    state->warnings.insert(state->warnings.end(), warnings.begin(), warnings.end());
  }
  return Bounce{std::move(left), std::move(right)};
}

}  // namespace engine
