#pragma once
// The engine's one export slot: the most recent export job, kept after it ends so that its
// outcome stays readable until the next export replaces it. The engine only holds it; the
// export commands and the user interface's status reader use it.
//
// Kept light on purpose (the engine header includes it): the job record and the functions
// live in the export library.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/util/result.h"

namespace export_ {

class Job;

class ExportState {
 public:
  // Any thread. The new job, or "an export is already running …" while one runs.
  // `kind` must outlive the job ("mix", "stems" or "targets").
  util::Result<std::shared_ptr<Job>> begin(std::string_view kind);
  // Any thread; never waits for the job. The reply of export_cancel.
  nlohmann::json cancel();
  // Any thread, the user interface's frame loop included; only short locks.
  nlohmann::json status();

 private:
  std::mutex mutex_;  // guards current_; comes before any lock of a job
  std::shared_ptr<Job> current_;
  std::atomic<std::uint64_t> counter_{0};
};

using ExportSlot = ExportState;

}  // namespace export_
