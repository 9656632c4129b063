#include "engine/engine/offline_render.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <tuple>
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

// What the master of one whole-mix render heard, with what it was rendered from.
struct Feed {
  model::Project project;  // without its master
  graph::AudioTable audio;
  double rate = 0;
  SessionMode mode{};
  std::uint64_t start = 0;
  std::vector<float> left, right;
};

// The spans kept: a match measures its range and the whole song in turn, each again once its
// limiter adds its latency.
constexpr std::size_t k_feeds_kept = 2;

thread_local int t_scopes = 0;
thread_local std::vector<Feed> t_feeds;  // least recently used first

// The engine's switch for reusing what the master heard, and its count of the renders that did.
struct MasterFeeds {
  std::atomic<bool> reuse{true};
  std::atomic<std::uint64_t> master_only{0};
};

// Whether the master of `project` hears nothing of the tracks but their sum, and nothing in it
// plays a hosted plugin (whose state the project does not hold).
bool master_hears_only_the_sum(const model::Project& project) {
  for (const model::Plugin* d : project.all_plugins())
    if (d->kind != model::PluginKind::builtin) return false;
  return std::none_of(project.master.chain.begin(), project.master.chain.end(),
                      [](const model::Plugin& d) { return d.sidechain.has_value(); });
}

// The whole mix of [from, to) through the master chain over the tracks' sum, kept or rendered
// now (and kept while four times its size is free). Leaves `seed` as it was.
std::pair<std::vector<float>, std::vector<float>> render_over_feed(SessionSeed& seed, SessionMode mode,
                                                                   const graph::Plan& plan,
                                                                   std::uint64_t from, std::uint64_t to,
                                                                   const graph::PieceFn& go_on,
                                                                   MasterFeeds& feeds) {
  const std::uint64_t frames = graph::master_feed_frames(plan, from, to);
  model::Master master = std::exchange(seed.project.master, model::Master{});
  const auto same = [&](const Feed& f) {
    return f.start == from && f.left.size() == frames && f.mode == mode && f.rate == seed.sample_rate &&
           f.audio == seed.audio && f.project == seed.project;
  };
  auto found = std::find_if(t_feeds.begin(), t_feeds.end(), same);
  Feed fresh;
  const Feed* feed = nullptr;
  if (found != t_feeds.end()) {
    std::rotate(found, found + 1, t_feeds.end());
    feed = &t_feeds.back();
    feeds.master_only.fetch_add(1, std::memory_order_relaxed);
  } else {
    std::tie(fresh.left, fresh.right) = graph::render_master_feed(plan, from, to, true, go_on);
    const auto bytes = static_cast<double>(frames) * 2.0 * sizeof(float);
    const std::optional<std::uint64_t> free = free_memory_bytes();
    if (fresh.left.size() == frames && !render_cancelled() &&
        (!free || static_cast<double>(*free) > 4.0 * bytes)) {
      fresh.project = seed.project;
      fresh.audio = seed.audio;
      fresh.rate = seed.sample_rate;
      fresh.mode = mode;
      fresh.start = from;
      if (t_feeds.size() >= k_feeds_kept) t_feeds.erase(t_feeds.begin());
      t_feeds.push_back(std::move(fresh));
      feed = &t_feeds.back();
    } else {
      feed = &fresh;
    }
  }
  seed.project.master = std::move(master);
  if (render_cancelled()) return {};
  return graph::render_master_over(plan, feed->left, feed->right, from, true, go_on);
}

}  // namespace

MasterFeedScope::MasterFeedScope() { ++t_scopes; }

MasterFeedScope::~MasterFeedScope() {
  if (--t_scopes == 0) t_feeds.clear();
}

void set_master_feed_reuse(Engine& engine, bool on) {
  engine.own<MasterFeeds>()->reuse.store(on, std::memory_order_relaxed);
}

std::uint64_t master_only_renders(Engine& engine) {
  return engine.own<MasterFeeds>()->master_only.load(std::memory_order_relaxed);
}

namespace {
constexpr double k_frame_limit = 9007199254740992.0;  // 2^53: every whole number below is exact
}  // namespace

std::uint64_t frame_at(double seconds, double rate) {
  const double f = std::round(rate * seconds);
  return f > 0 ? static_cast<std::uint64_t>(std::min(f, k_frame_limit)) : 0;
}

std::uint64_t floor_frames(double seconds, double rate) {
  const double f = std::floor(rate * seconds);
  return f > 0 ? static_cast<std::uint64_t>(std::min(f, k_frame_limit)) : 0;
}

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
  seed.targets = state.targets;
  return seed;
}

util::Result<Bounce> render_offline(Engine& engine, SessionMode mode, const OfflineTap& tap,
                                    std::uint64_t from, std::uint64_t to) {
  SessionSeed seed = seed_session(*engine.read_state());
  if (auto refused = render_span_refusal(from, to, seed.sample_rate)) return util::fail(std::move(*refused));
  std::vector<std::string> warnings;
  Session session;
  session.audio = seed.audio;
  if (seed.targets) session.targets = seed.targets;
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
  const graph::PieceFn go_on = [](std::span<const float>, std::span<const float>) {
    return !render_cancelled();
  };
  const std::shared_ptr<MasterFeeds> feeds = engine.own<MasterFeeds>();
  const bool over_feed = !tap.track_id && t_scopes > 0 && feeds->reuse.load(std::memory_order_relaxed) &&
                         master_hears_only_the_sum(seed.project);
  auto [left, right] = over_feed
                           ? render_over_feed(seed, mode, *plan, from, std::max(from, to), go_on, *feeds)
                           : graph::render_offline_ctl(*plan, from, std::max(from, to), tag,
                                                       tap.track_id ? index : 0, true, go_on);
  if (render_cancelled()) return util::fail(std::string(k_render_cancelled));
  warn_failed_plugins(seed.project, session.ext, mode, warnings);
  if (!warnings.empty()) {
    StateGuard state = engine.lock_state();
    state->warnings.insert(state->warnings.end(), warnings.begin(), warnings.end());
  }
  return Bounce{std::move(left), std::move(right)};
}

}  // namespace engine
