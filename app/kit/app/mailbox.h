#pragma once
// The one-slot mailbox through which the engine's listener hands the newest project snapshot
// to the frame loop. A newer snapshot replaces one not yet taken; the lock is held only for a
// pointer exchange, so neither the listener (under the engine lock) nor a frame waits long.

#include <memory>
#include <mutex>

#include "engine/model/project.h"

namespace app::app {

using ProjectPtr = std::shared_ptr<const model::Project>;

class ProjectMailbox {
 public:
  // Any thread. A snapshot no frame took is released after the lock, so tearing it down never
  // holds up a frame.
  void put(ProjectPtr project) {
    {
      std::lock_guard lock(mutex_);
      slot_.swap(project);
    }
  }
  // Main thread: the snapshot waiting, or null; the slot is empty afterwards.
  ProjectPtr take() {
    std::lock_guard lock(mutex_);
    return std::move(slot_);
  }

 private:
  std::mutex mutex_;
  ProjectPtr slot_;
};

}  // namespace app::app
