#pragma once
// One live device instance, owned by the engine's device table and shared with every plan.
// Every call into the processor happens under `mutex`: the engine side locks it to change
// parameters or state, the audio thread only try-locks it and lets the signal pass for one
// block when the engine side holds it; an offline render waits for it.

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/dsp/processor.h"
#include "engine/pdc/rt_mutex.h"

namespace graph {

struct Node {
  explicit Node(std::unique_ptr<dsp::Processor> processor) : proc(std::move(processor)) {}

  pdc::RtMutex mutex;
  std::unique_ptr<dsp::Processor> proc;
  std::atomic<bool> bypass{false};  // kept equal to the device record's bypass by the engine
};

using NodePtr = std::shared_ptr<Node>;

}  // namespace graph
