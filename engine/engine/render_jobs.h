#pragma once
// Commands that render the song, run as jobs. The control port hands such a command (its
// record says it renders) to a thread of its own and waits a few seconds: a render that
// answers in time answers as always; a longer one goes on as a job, which `render_status`
// follows and `render_cancel` stops, while the port answers every other request. The renders
// look at their job's cancel flag block by block (render_cancelled).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace engine {

class Engine;
struct RenderJob;

// "render cancelled": the error of a render whose job was cancelled.
inline constexpr std::string_view k_render_cancelled = "render cancelled";

class RenderJobs {
 public:
  RenderJobs() = default;
  ~RenderJobs();
  RenderJobs(const RenderJobs&) = delete;
  RenderJobs& operator=(const RenderJobs&) = delete;

  // Runs the command through Engine::command_text on a thread of its own and waits for it at
  // most `wait`: its answer (or error) when it came in time, else the job as compact JSON text:
  // {"command": <name>, "job": <n>, "note": "...", "state": "running"}. Any thread but an
  // audio callback, without the engine lock.
  util::Result<std::string> run(Engine& engine, std::string_view name, nlohmann::json args,
                                std::chrono::milliseconds wait);

  // render_status: with a job number that job's record, else {"jobs": [...]} of the jobs kept
  // (the running ones and the last finished ones, newest first). A record: "job", "command",
  // "state" ("running", "cancelling", "done", "failed" or "cancelled"), "seconds" and, once it
  // ended, the command's "result" or "error". Fails for a number it does not keep.
  util::Result<nlohmann::json> status(std::optional<std::uint64_t> job);
  // render_cancel: asks the job (or, without a number, every running one) to stop; the render
  // stops at its next block and the command fails with "render cancelled".
  // {"cancelling": [<n>...]}, with a note when nothing was running.
  nlohmann::json cancel(std::optional<std::uint64_t> job);

  // Cancels what still runs, waits for it (running `pump`, when given, every 10 ms meanwhile:
  // a job may wait for the thread that stops it) and refuses later jobs. The engine's
  // destructor.
  void stop(const std::function<void()>* pump = nullptr);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<RenderJob>> jobs_;  // oldest first
  std::vector<std::pair<std::thread, std::shared_ptr<RenderJob>>> threads_;
  std::uint64_t counter_ = 0;
  bool stopping_ = false;
};

// True when the calling thread runs a render job that has been cancelled. Any thread;
// lock-free, never waits.
bool render_cancelled() noexcept;

}  // namespace engine
