#pragma once
// The engine's export slot: the export in progress, if any, with the bookkeeping of the
// export commands. The engine only creates it empty and releases it; the export commands
// own what is inside.

#include <memory>
#include <mutex>

namespace export_ {

class Job;

struct ExportSlot {
  std::mutex mutex;
  std::shared_ptr<Job> job;  // none while no export runs
};

}  // namespace export_
