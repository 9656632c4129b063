#pragma once
// The engine object: the one way everything outside the audio callbacks reaches the project
// and the audio engine. It owns the working state behind the engine lock, publishes render
// plans to the audio side and tells a listener about every change.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/automation/write_pass.h"
#include "engine/engine/export_state.h"
#include "engine/engine/io_sender.h"
#include "engine/engine/services.h"
#include "engine/engine/session.h"
#include "engine/engine/snapshot.h"
#include "engine/graph/tables.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/project.h"
#include "engine/pdc/line_store.h"
#include "engine/util/cmd_result.h"

namespace dsp::tap {
class FxTap;
}
namespace io {
class Shared;
}
namespace pdc {
struct LatencyInfo;
}

namespace engine {

class Live;
struct RecorderSlot;

// The working state behind the engine lock; its session is the live one (the devices that
// play, their runtime records, the decoded audio, the plugin host and the warnings the
// current command collects).
struct EngineState : Session {
  model::Project project = model::Project::new_("Untitled", 48000.0);
  std::vector<engine::Snapshot> undo;  // oldest first, at most 300
  std::vector<engine::Snapshot> redo;
  // Hash of the state text last seen per hosted device, and the hashes of texts the engine
  // itself put into running plugins (only those are pushed again when an undo brings one back).
  std::map<std::string, std::uint64_t, std::less<>> state_hashes;
  std::set<std::uint64_t> known_states;
  std::optional<std::string> last_gesture;
  std::optional<std::string> gesture;
  std::uint64_t plans = 0;
  double sample_rate = 48000;
  std::vector<automation::Pass> passes;  // open automation write passes, in opening order
  double pass_start = 0;
  bool pass_open = false;
  // The engine's services (its stretch engine, for edits that need it); set by the engine.
  const EngineServices* services = nullptr;
  // The entry of the project as the last edit left it, and the hold of the engine lock it
  // was taken under: while nobody else has held the lock since, it equals the project, and an
  // edit that says what it reaches compares only that with it (commands/edit.h).
  std::optional<engine::Snapshot> kept;
  std::uint64_t kept_at = 0;
  std::uint64_t holds = 0;  // times lock_state or try_lock_state took the lock (reads not counted)
  // graph::latency_moves() and `plans` when the latency watch last found the published plan's
  // latencies current.
  std::uint64_t latency_seen = 0;
  std::uint64_t latency_seen_plans = 0;
};

// The held engine lock with access to the state.
class StateGuard {
 public:
  StateGuard(std::unique_lock<std::timed_mutex> lock, EngineState& state)
      : lock_(std::move(lock)), state_(&state) {}
  EngineState& operator*() const noexcept { return *state_; }
  EngineState* operator->() const noexcept { return state_; }

 private:
  std::unique_lock<std::timed_mutex> lock_;
  EngineState* state_;
};

// The held engine lock for reading: the state only as const, so the hold cannot change the
// project, and it is not counted in `holds` (the entry an edit kept stays trusted across it).
class ReadGuard {
 public:
  explicit ReadGuard(StateGuard held) : held_(std::move(held)) {}
  const EngineState& operator*() const noexcept { return *held_; }
  const EngineState* operator->() const noexcept { return &*held_; }

 private:
  StateGuard held_;
};

// Rendered stereo audio of a bounce.
struct Bounce {
  std::vector<float> left;
  std::vector<float> right;
};

class RenderJobs;

class Engine {
 public:
  using Listener = std::function<void(std::uint64_t plans, const model::Project& project)>;

  // A new engine at `sample_rate` with an "Untitled" project, its first plan published and its
  // threads running; with `open_audio` it also opens the default audio devices. It runs its
  // commands from `services` (setup::new_engine gives the program's). Null only when the
  // recorder thread cannot be started. Defined with the start-up (startup.cpp).
  static std::shared_ptr<Engine> create(double sample_rate = 48000, bool open_audio = false,
                                        EngineServices services = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Any thread but an audio callback; blocks in 2 ms slices, running the main pump between.
  StateGuard lock_state();
  // Any thread; never waits.
  std::optional<StateGuard> try_lock_state();
  // As lock_state and try_lock_state, for holds that only read (queries, read-outs for views).
  ReadGuard read_state();
  std::optional<ReadGuard> try_read_state();

  // Any thread. Replaces the listener (called after each change, with the engine lock held).
  void set_listener(Listener listener);
  // Caller holds the engine lock.
  void notify_listener(EngineState& state);
  // Any thread. Sets the main pump once; a later pump is discarded.
  void set_main_pump(std::function<void()> pump);
  // Any thread. Runs the main pump once, when one is set (as the lock does between its waits).
  void run_main_pump();
  // Any thread; blocks for the engine lock.
  void set_plugin_host(std::shared_ptr<PluginHost> host);
  // Any thread; blocks for the engine lock. A copy of the working project.
  model::Project project();

  // Main thread panels; never wait. `busy` when the lock is held.
  struct TapAnswer {
    bool busy = false;
    std::shared_ptr<dsp::tap::FxTap> tap;
  };
  TapAnswer try_fx_tap(std::string_view device_id);
  std::optional<std::vector<std::pair<std::string, std::optional<ExtStatus>>>> try_ext_statuses();

  // Any thread but an audio callback; blocks. The one entry of every change: looks the
  // command up in the table, takes the gesture, runs the record's handler.
  commands::CmdResult command(std::string_view name, nlohmann::json args);
  // The same command with its answer as compact JSON text, keys in byte order (what the
  // control port sends): the same value command answers, written without building it where
  // the record can. Any thread but an audio callback; blocks.
  util::Result<std::string> command_text(std::string_view name, nlohmann::json args);
  // Runs one command's handler without gesture or warnings; the engine lock must not be held
  // (handlers take it themselves). Unknown names answer "unknown command '<name>'".
  commands::CmdResult dispatch(std::string_view name, const nlohmann::json& args);
  // Any thread. What the engine was created with; never changes.
  const EngineServices& services() const noexcept { return services_; }

  // Any thread. What a layer above keeps with this engine (a job's record, a cache, a
  // subscription, the library's host): made by `make` at the first call for the type, the same
  // object for every later call, released with the engine. `make` must not ask for another.
  template <class T, class Make>
  std::shared_ptr<T> own(Make make) {
    return std::static_pointer_cast<T>(
        own_slot(typeid(T), [&]() -> std::shared_ptr<void> { return make(); }));
  }
  template <class T>
  std::shared_ptr<T> own() {
    return own<T>([] { return std::make_shared<T>(); });
  }
  // The object kept for the type, or null when none was made.
  template <class T>
  std::shared_ptr<T> owned() {
    return std::static_pointer_cast<T>(own_slot(typeid(T), nullptr));
  }

  // Any thread; never waits for the engine lock. Transport state, position, latency, load,
  // undo depth and the peak levels since the previous call (reading resets them).
  // Defined in meters.cpp.
  nlohmann::json meters();

  // Lock-free. The latency information of the published plan.
  std::shared_ptr<const pdc::LatencyInfo> latency();
  // Latency watch: republishes when a hosted plugin changed its latency; never waits.
  bool refresh_latency();
  // Renders a track (after its chain) or the whole mix offline through a session of its own,
  // built from the project as it stands; the live session plays on untouched. Any thread but
  // an audio callback; blocks for the render, holding the engine lock only to read.
  util::Result<Bounce> bounce(std::optional<std::string_view> track, double start, double end);

  // Any thread; blocks for the engine lock. Hands the engine decoded audio for an asset
  // (already at the engine rate) and republishes the plan.
  void put_audio(const std::string& asset_id, graph::AudioPtr audio);
  // Any thread; blocks for the engine lock. Lets go of all the decoded audio the engine keeps
  // for the project's assets, and the Tonecast target sections made from it, and republishes
  // the plan (a playing plan keeps its own share until it is retired). The project is
  // unchanged: no undo step.
  void forget_audio();

  // Any thread; takes only the monitor's lock. The reference A/B monitor's state and the
  // mix's short-term loudness it measures at the output. Defined in reference_monitor.cpp.
  nlohmann::json reference_monitor();

  io::Shared& shared() noexcept { return *shared_; }
  const std::shared_ptr<io::Shared>& shared_ptr() const noexcept { return shared_; }
  std::uint64_t undo_depth() const noexcept { return undo_depth_.load(std::memory_order_relaxed); }
  const std::shared_ptr<std::atomic<bool>>& alive() const noexcept { return alive_; }
  ExportState& export_state() noexcept { return export_; }
  // The song renders the control port runs as jobs (render_jobs.h).
  RenderJobs& render_jobs() noexcept { return *render_jobs_; }
  // The request channel of the io thread "tembrix-io".
  const io::RequestSender& io() const noexcept { return io_; }
  // The recording in progress, shared with the recorder loop.
  const std::shared_ptr<RecorderSlot>& recorder() const noexcept { return recorder_; }
  // The live picture of the take being recorded, extended by the recorder loop.
  const std::shared_ptr<Live>& live() const noexcept { return live_; }

 private:
  Engine(double sample_rate, EngineServices services);

  // command and command_text around a dispatch that answers `Answer`; `add_warnings` puts
  // the collected warnings into an answer.
  template <class Answer, class Dispatch, class AddWarnings>
  util::Result<Answer> run_command(std::string_view name, nlohmann::json args, Dispatch dispatch,
                                   AddWarnings add_warnings);

  // The lock for the command runner's own bookkeeping (the gesture, the undo depth, the
  // warnings), which leaves the project alone and so is not counted in `holds`.
  StateGuard lock_bookkeeping();
  // The same without waiting.
  std::optional<StateGuard> try_lock_bookkeeping();

  std::shared_ptr<void> own_slot(std::type_index type, const std::function<std::shared_ptr<void>()>& make);

  std::timed_mutex state_mutex_;
  EngineState state_;
  std::shared_ptr<io::Shared> shared_;
  std::mutex listener_mutex_;
  Listener listener_;
  std::atomic<std::function<void()>*> main_pump_{nullptr};
  ExportState export_;
  std::unique_ptr<RenderJobs> render_jobs_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<std::uint64_t> undo_depth_{0};
  const EngineServices services_;
  io::RequestSender io_;
  std::shared_ptr<RecorderSlot> recorder_;
  std::shared_ptr<Live> live_;
  std::mutex owned_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> owned_;  // released last, with the engine
};

// A command's value as the control port sends it: compact JSON, keys in byte order, texts
// that are not UTF-8 mended rather than refused. Any thread.
std::string answer_text(const nlohmann::json& value);

// Status of the hosted instance of a device; caller holds the engine lock.
std::optional<ExtStatus> ext_status(const EngineState& state, std::string_view device_id);

// Compiles the project and publishes the plan to the audio side; caller holds the engine lock.
void publish_plan(EngineState& state, io::Shared& shared);
// Publishes a plan built from the state's live session; caller holds the engine lock.
void publish_plan(EngineState& state, io::Shared& shared, graph::PlanPtr plan);

// Brings the live engine in step with the project (device instances, runtime records) and
// publishes a plan; caller holds the engine lock.
void sync_graph(EngineState& state, io::Shared& shared);
// The same after an edit that changed only `changes`: only those pieces are looked at, and
// new values of devices that keep their nodes go to them without a new plan.
void sync_graph(EngineState& state, io::Shared& shared, const ProjectChanges& changes);

}  // namespace engine
