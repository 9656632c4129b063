#pragma once
// The preset indexer: a background run over the installed plugins that learns which kinds of
// preset (their programs, their preset files of each format, raw state files) really reach
// each one, by loading a few into a lab instance and checking that parameters and sound
// change. Verdicts go into the preset store per plugin version. One run at a time, on the
// thread "tembrix-preset-index" at background priority; it pauses while the transport runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace presets::indexer {

struct Status {
  std::optional<std::uint64_t> started_at;
  std::string plugin;
  std::string phase;
  struct Skipped {
    std::string plugin, reason;
  };
  std::vector<Skipped> skipped;
  struct Verified {
    std::string plugin, kind;
    bool ok = false;
  };
  std::vector<Verified> verified;
  std::optional<std::string> finished;
  std::uint64_t plugins_done = 0, plugins_total = 0;
  std::uint64_t presets_done = 0, presets_total = 0, heard_this_run = 0;
  std::uint64_t heard_ms = 0, heard_count = 0;
  bool paused = false;
};

class Indexer {
 public:
  // Starts a run over the plugins of `filter` (uids; empty: every installed plugin). Errors:
  // no plugin host, already running, or the thread's own. Command threads; never waits for
  // the run.
  util::Status start(engine::Engine& engine, std::vector<std::string> filter, bool retry);
  // Asks a run to stop at its next check point; whether one was running. Any thread.
  bool request_stop();
  bool running() const { return running_.load(); }
  // The status as JSON. Any thread; takes the status lock.
  nlohmann::json status() const;

  struct Context;

 private:
  void set(const std::function<void(Status&)>& change);
  util::Status run(const Context& ctx);

  mutable std::mutex status_mutex_;
  Status status_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace presets::indexer
