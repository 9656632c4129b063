#pragma once
// The engine's one export slot: the most recent export job, kept after it ends so that its
// outcome stays readable until the next export replaces it. The engine only holds the slot;
// the export library's begin_export, cancel_export and export_status act on it, for the
// export commands and the user interface's status reader.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace export_ {
class Job;
}

namespace engine {

struct ExportState {
  std::mutex mutex;  // guards current; comes before any lock of a job
  std::shared_ptr<export_::Job> current;
  std::atomic<std::uint64_t> counter{0};
};

}  // namespace engine
