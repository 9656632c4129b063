#pragma once
// Training a learned amp: segments drawn from the clips, a batch per step run forward and
// backward on a bounded pool of worker threads, the band loss against a paired target and the
// distribution loss against the target's statistics, a pull of the cabinet towards where it
// started and of the network's output towards nothing, Adam with a learning rate falling
// tenfold over the run, a time budget and a cancel flag. Runs on the calling thread (the
// capture's); the model's weights change in place after every applied step.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/loss.h"

namespace tonecast::neural {
struct Model;
}

namespace tonecast::neural::train {

struct Clip {
  std::vector<float> di, rig, target;  // same length; target may be empty
  float gain = 1;                      // the band loss's activity threshold
  float weight = 1;
  bool stat = false;  // the clip counts for the distribution loss (it comes from the main DI)
};

struct Losses {
  loss::BandLoss band;
  // The distribution loss and the target's statistics; none: not trained.
  std::optional<loss::DistLoss> dist;
  loss::DistStats stats;
  float w_band = 0, w_dist = 0, w_cab = 0, w_resid = 0;
};

struct Config {
  std::optional<double> budget;
  std::size_t steps = 0, seg_len = 16384, batch = 8, threads = 0;
  std::uint64_t seed = 1;
  float lr = 0.004f, cab_lr = 0.05f;
  bool train_net = true, train_cab = true;
};

struct Progress {
  std::size_t step = 0;  // from 1
  loss::DistTerms dist;
  float frac = 0, loss = 0, band = 0;
  double seconds = 0;
};

struct Outcome {
  std::size_t steps = 0;  // the number of the last applied step
  double seconds = 0;
  float first_loss = 0, loss = 0;
  bool cancelled = false;
};

// The network's receptive field (2048 for a recurrent one) plus its cabinet taps.
std::size_t warm_up(const Model& model) noexcept;

Outcome train(Model& model, const std::vector<Clip>& clips, const Losses& losses, const Config& config,
              const std::function<void(const Model&, const Progress&)>& progress,
              const std::atomic<bool>& cancel);

// The per-segment passes of a step over the states in parallel chunks (at least two states
// and two threads; 0 threads: as many as the process may use, at most 8), else in order on
// the caller's thread.
void run(std::size_t states, std::size_t threads, const std::function<void(std::size_t)>& step);

// The generator training draws from.
struct Wyrand {
  std::uint64_t state;
  std::uint64_t next() noexcept;
  double uniform() noexcept;  // 0 <= u < 1
};

}  // namespace tonecast::neural::train
