#pragma once
// The program's side of one plugin helper process: starting it with its socket and shared
// block, requests with time limits, the audio rounds (audio thread: no lock, no allocation,
// a deadline per round) and learning how the helper ended.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/util/result.h"
#include "host/isolate/link.h"
#include "host/isolate/shm.h"
#include "host/plugin.h"
#include "native/ah.h"

namespace host::isolate::client {

// How a helper ended.
struct ExitInfo {
  std::string text;           // "died with signal 11 (bad memory access)", "exited with code 0"
  std::optional<int> signal;  // the signal that ended it
  std::optional<int> code;    // its exit code, when no signal ended it
  bool unexpected = true;     // this side had not closed the link
  bool while_loading = false;
};

// What a request to a helper that has ended fails with: how it ended, once that is known.
std::string gone_text(const std::optional<ExitInfo>& exit);

struct RemoteInfo {
  std::string name, vendor;
  bool is_instrument = false, accepts_midi = false, has_editor = false;
  std::uint32_t main_inputs = 0, main_outputs = 0, latency = 0;
  std::vector<ParamInfo> params;
};

struct LoadError {
  std::string message;
  std::optional<ExitInfo> exit;  // the helper ended on its own while loading
  bool stopped = false;          // the load was not answered in time and the helper was killed
};

enum class ProcessOutcome { Processed, Unprocessed, Late, Gone };

// The round-trip counters of a link, each read on its own.
struct LinkStats {
  std::uint64_t rounds = 0;           // rounds that finished
  std::uint64_t missed = 0;           // rounds given up: the helper was late or gone
  std::uint64_t wait_total_ns = 0;    // posting to done, summed over finished rounds
  std::uint64_t wait_max_ns = 0;      // the longest of those
  std::uint64_t helper_total_ns = 0;  // the helper's own process time, summed
};

using ExitHook = std::function<void(const ExitInfo&)>;

// Called with the helper's process id every 150 ms while a guarded load runs, on a thread of
// its own; a reason stops the load: the helper is killed and the load fails with it.
using LoadGuard = std::function<std::optional<std::string>(pid_t)>;

// The plugin helper executable: $TEMBRIX_PLUGIN_HELPER (taken unchecked), else this program
// when it serves as its own helper, else a "tembrix-plugin-scan" beside it or in its parent
// folder.
std::optional<std::filesystem::path> helper_path();

// A capture made in the helper: the shot with its PNG, and the text boxes when recognition
// ran and its answer could be read.
struct RemoteShot {
  editor::EditorShot shot;
  std::optional<std::vector<editor::TextBox>> texts;
};

class RemotePlugin {
 public:
  // Starts a helper and loads `uid` in it, waiting at most `load_timeout` from the helper's
  // start (its first answer includes starting up, slow on a loaded machine); a helper that has
  // not answered by then is killed. The exit hook runs once on the link thread when the helper
  // has ended.
  static std::variant<std::shared_ptr<RemotePlugin>, LoadError> load_guarded(
      std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
      double sample_rate, bool background);
  // As above, with `guard` watching the helper until the load has answered.
  static std::variant<std::shared_ptr<RemotePlugin>, LoadError> load_guarded(
      std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
      LoadGuard guard, double sample_rate, bool background);
  ~RemotePlugin();

  // Audio thread. Runs the block through the helper in rounds of at most 4096 frames, each
  // with `deadline_ns` to answer (20 s while offline). A block that finds the previous round
  // unfinished goes out without the helper; one outstanding for more than 750 ms (or past the
  // offline deadline) marks the link stalled until the helper catches up.
  ProcessOutcome process(std::span<float> left, std::span<float> right, std::span<const AhMidiEvent> events,
                         const AhTransport& transport, std::int64_t deadline_ns) noexcept;
  // Audio thread: queued for the next round; at most 64 pending, one per index.
  void queue_param(std::uint32_t index, float value) noexcept;

  // Control threads; each waits for its reply at most `timeout`. A request not answered in
  // time fails and leaves the link as it was: its late reply is dropped.
  util::Result<nlohmann::json> request(const std::string& op,
                                       nlohmann::json fields = nlohmann::json::object(),
                                       const std::vector<std::uint8_t>& payload = {},
                                       std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                       std::vector<std::uint8_t>* reply_payload = nullptr);
  void set_param(std::uint32_t index, float value);  // no reply
  util::Result<std::vector<std::uint8_t>> get_state();
  util::Status set_state(std::span<const std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> last_state();
  // Asks the helper to quit and waits for the link thread to see it end.
  void close();
  // Kills the helper and whatever it started at once, as this side's own decision: its end
  // is not a crash.
  void kill_quietly() noexcept;
  // The parameters as the helper lists them (5 s), the factory programs (10 s), choosing one
  // (20 s); each error is the link's or the helper's text.
  util::Result<std::vector<ParamInfo>> params();
  // The 0..1 value a typed text stands for in parameter `index`, as the plugin reads it
  // (host::Plugin::value_for_text; 5 s): none when nothing reads it.
  util::Result<std::optional<float>> value_for_text(std::uint32_t index, std::string_view text);
  util::Result<Programs> programs();
  util::Status set_program(std::uint32_t index);
  // The plugin's editor in the helper (host::Plugin's editor operations there): show (20 s),
  // open quietly (20 s), a gesture (20 s, the whole reply), a capture with text recognition
  // when `ocr` (20 s), the window list (5 s; null when the reply has none).
  util::Status show_editor(std::string_view title);
  util::Status editor_open_quiet(std::string_view title);
  util::Result<nlohmann::json> editor_input(const nlohmann::json& gesture);
  util::Result<RemoteShot> editor_capture(double scale, bool ocr);
  util::Result<nlohmann::json> editor_windows();
  // Offline rendering on or off; the helper is told when it can be (5 s), errors are silent.
  void set_offline(bool offline);
  // How the helper ended; none until the link thread has reaped it.
  std::optional<ExitInfo> exit_info();

  const RemoteInfo& info() const noexcept { return info_; }
  std::uint32_t latency() const noexcept { return latency_.load(std::memory_order_relaxed); }
  bool is_gone() const noexcept { return gone_.load(std::memory_order_acquire); }
  bool is_stalled() const noexcept { return stalled_.load(std::memory_order_relaxed); }
  std::uint64_t missed() const noexcept { return missed_.load(std::memory_order_relaxed); }
  LinkStats stats() const noexcept;
  pid_t pid() const noexcept { return pid_; }
  // Round-trip statistics of the last block, for benchmarks: the helper's process time.
  std::uint64_t helper_ns() const noexcept { return region_->block().helper_ns; }
  // Test hook: the helper dies on the n-th round from now.
  void crash_after(std::uint32_t rounds) noexcept { region_->block().crash_countdown.store(rounds); }
  // Test hook: the helper sleeps this long before each round (0: off).
  void delay_rounds(std::uint32_t ms) noexcept { region_->block().delay_ms = ms; }

 private:
  RemotePlugin() = default;
  void link_loop();
  void reap();
  // `request` with its reply awaited until `until`; `said` is the limit its error names.
  util::Result<nlohmann::json> request_until(const std::string& op, nlohmann::json fields,
                                             const std::vector<std::uint8_t>& payload,
                                             std::chrono::steady_clock::time_point until,
                                             std::chrono::milliseconds said,
                                             std::vector<std::uint8_t>* reply_payload);

  struct Waiter {
    bool done = false;
    Frame frame;
  };

  std::string uid_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::shared_ptr<shm::Region> region_;
  RemoteInfo info_;
  ExitHook on_exit_;
  std::thread link_;
  std::mutex write_mutex_;  // whole frames only
  std::mutex mutex_;        // guards waiters_, next_id_, last_state_, exit_
  std::condition_variable cv_;
  std::map<std::uint64_t, std::shared_ptr<Waiter>> waiters_;
  std::map<std::uint64_t, std::string> ops_;  // the op of each outstanding id (for payload caps)
  std::uint64_t next_id_ = 1;
  std::optional<std::vector<std::uint8_t>> last_state_;
  std::optional<ExitInfo> exit_;
  std::atomic<bool> loading_{true};
  std::atomic<bool> closing_{false};
  std::atomic<bool> timed_out_{false};  // killed by this side: no crash
  std::atomic<bool> gone_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> offline_{false};
  std::atomic<std::uint64_t> missed_{0};
  std::atomic<std::uint64_t> rounds_{0};
  std::atomic<std::uint64_t> wait_total_ns_{0};
  std::atomic<std::uint64_t> wait_max_ns_{0};
  std::atomic<std::uint64_t> helper_total_ns_{0};
  const std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
  std::uint64_t last_post_ns_ = 0;  // audio thread only: when the last round was posted
  std::atomic<std::uint32_t> latency_{0};
  // Audio thread only.
  std::uint32_t last_request_ = 0;
  shm::ParamChange pending_params_[shm::k_max_params]{};
  // Entries of pending_params_ in use; exchanged with 0 as a block takes them.
  std::atomic<std::uint32_t> pending_count_{0};
};

}  // namespace host::isolate::client
