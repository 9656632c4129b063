#pragma once
// A kit extraction in the background: at most one job at a time in its engine's slot, run
// on its own "breaker-extract" thread through the stages getting the drum splitter, splitting
// the drums, finding the hits and writing the kit. Commands start it, read its status and set
// its cancel flag from the command thread; the job's fields are shared by reference count.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/content/extract/kit_writer.h"
#include "engine/util/result.h"

namespace content::extract {

struct Job {
  std::string id;  // "extract-<n>"
  std::string name;
  std::string source;
  std::optional<std::string> track;  // for the command layer only
  std::chrono::steady_clock::time_point started;
  std::atomic<uint32_t> progress{0};  // per mille of the current stage
  hits::Plays plays;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};

  // The stage text. Any thread.
  const char* stage() const;
  void set_stage(const char* text);
  // None while running; then the kit's report or the error text.
  std::optional<util::Result<hits::KitReport>> outcome() const;
  void set_outcome(util::Result<hits::KitReport> result);
  std::optional<nlohmann::json> loaded() const;
  void set_loaded(nlohmann::json value);

  // {"error"?, "finished", "id", "kit"?, "name", "progress", "seconds", "source", "stage"}.
  nlohmann::json json() const;

 private:
  mutable std::mutex stage_mutex_;
  const char* stage_ = "starting";
  mutable std::mutex outcome_mutex_;
  std::optional<util::Result<hits::KitReport>> outcome_;
  mutable std::mutex loaded_mutex_;
  std::optional<nlohmann::json> loaded_;
};

using JobRef = std::shared_ptr<Job>;

// Where one engine keeps its kit extraction: the job last started, running or finished.
struct Slot {
  std::mutex mutex;
  JobRef job;
};

// Starts a job into `slot` on the source's channels at `rate` Hz, writing into `kits_root`.
// Errors: "Breaker is already making a kit from <source> (breaker_extract_status shows it;
// breaker_extract_cancel stops it)", or a text when no thread can be started.
util::Result<JobRef> start(Slot& slot, std::vector<std::vector<float>> audio, const std::string& name,
                           const std::string& source, const std::optional<std::string>& track,
                           hits::Plays plays, const std::filesystem::path& kits_root, double rate);

// The job in the slot, running or finished, if any. Any thread.
JobRef current(Slot& slot);

// "progress" and "seconds" as the status shows them: per mille to two decimals, seconds to
// one, halves away from zero.
double progress_value(uint32_t per_mille);
double seconds_value(double seconds);

}  // namespace content::extract
