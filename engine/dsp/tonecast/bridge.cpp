#include "engine/dsp/tonecast/bridge.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace tonecast::rig {
namespace {

// What the converters settle on before play: long enough for their buffers to reach the
// size a largest block needs, so none grows on the audio thread.
constexpr double k_bridge_warm_seconds = 0.25;
// The stretch the probes run to find the queue's priming and the delay.
constexpr double k_bridge_probe_seconds = 0.5;

}  // namespace

struct Bridge::Converter {
  soxr_t s = nullptr;
  ~Converter() {
    if (s != nullptr) soxr_delete(s);
  }
};

Bridge::~Bridge() = default;

bool Bridge::open(double host_rate, double model_rate, std::uint32_t max_block) {
  max_block_ = std::max<std::uint32_t>(max_block, 1);
  up_ = std::make_unique<Converter>();
  down_ = std::make_unique<Converter>();
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // The converter's blocks set the delay: the shortest filter and the smallest transform blocks
  // keep it near 3 ms at 44.1 kHz, with a passband far above what an amp and cabinet pass.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ | SOXR_LINEAR_PHASE, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_min_dft_size = 8;
  runtime.log2_large_dft_size = 8;
  soxr_error_t error = nullptr;
  up_->s = soxr_create(host_rate, model_rate, 1, &error, &io, &quality, &runtime);
  if (error != nullptr || up_->s == nullptr) return false;
  down_->s = soxr_create(model_rate, host_rate, 1, &error, &io, &quality, &runtime);
  if (error != nullptr || down_->s == nullptr) return false;
  const double ratio = model_rate / host_rate;
  model_.resize(static_cast<std::size_t>(std::ceil(max_block_ * ratio)) + 4096);
  scratch_.resize(2 * std::size_t(max_block_) + 4096);
  return true;
}

void Bridge::warm(std::size_t samples, std::size_t chunk) {
  std::vector<float> zeros(chunk, 0.0f);
  for (std::size_t done = 0; done < samples; done += chunk) {
    const std::span<float> m = up(zeros.data(), chunk);
    std::size_t idone = 0, odone = 0;
    soxr_process(down_->s, m.data(), m.size(), &idone, scratch_.data(), scratch_.size(), &odone);
  }
}

void Bridge::prime(std::size_t count) noexcept {
  std::fill(queue_.begin(), queue_.end(), 0.0f);
  queue_head_ = 0;
  queue_count_ = count;
}

std::unique_ptr<Bridge> Bridge::make(double host_rate, double model_rate, std::uint32_t max_block) {
  const auto settled = [&]() -> std::unique_ptr<Bridge> {
    std::unique_ptr<Bridge> b(new Bridge());
    if (!b->open(host_rate, model_rate, max_block)) return nullptr;
    b->warm(static_cast<std::size_t>(k_bridge_warm_seconds * host_rate), b->max_block_);
    return b;
  };
  std::unique_ptr<Bridge> bridge = settled();
  if (!bridge) return nullptr;
  // Probes in the same settled state find how far the converters' output can fall behind the
  // input (for blocks as large as allowed, single samples and an odd size in between) and
  // where an impulse comes out.
  std::size_t behind = 0;
  std::size_t delay = 0;
  const std::size_t total = static_cast<std::size_t>(k_bridge_probe_seconds * host_rate);
  for (const std::size_t chunk :
       {std::size_t(bridge->max_block_), std::size_t(1), std::min<std::size_t>(37, bridge->max_block_)}) {
    std::unique_ptr<Bridge> probe = settled();
    if (!probe) return nullptr;
    std::vector<float> in(chunk, 0.0f);
    std::vector<float> produced;
    std::size_t fed = 0;
    for (; fed < total; fed += chunk) {
      std::fill(in.begin(), in.end(), 0.0f);
      if (fed == 0) in[0] = 1.0f;
      const std::span<float> m = probe->up(in.data(), chunk);
      std::size_t idone = 0, odone = 0;
      soxr_process(probe->down_->s, m.data(), m.size(), &idone, probe->scratch_.data(),
                   probe->scratch_.size(), &odone);
      produced.insert(produced.end(), probe->scratch_.begin(),
                      probe->scratch_.begin() + std::ptrdiff_t(odone));
      if (fed + chunk > produced.size()) behind = std::max(behind, fed + chunk - produced.size());
    }
    std::size_t peak = 0;
    for (std::size_t i = 0; i < produced.size(); ++i)
      if (std::fabs(produced[i]) > std::fabs(produced[peak])) peak = i;
    delay = std::max(delay, peak);
  }
  // A little more than the probes needed, for block sizes that change from block to block.
  behind += 16;
  bridge->queue_.assign(behind + 4 * std::size_t(bridge->max_block_) + 8192, 0.0f);
  bridge->prime(behind);
  bridge->latency_ = static_cast<std::uint32_t>(behind + delay);
  return bridge;
}

std::span<float> Bridge::up(const float* in, std::size_t n) noexcept {
  std::size_t idone = 0, odone = 0;
  soxr_process(up_->s, in, n, &idone, model_.data(), model_.size(), &odone);
  return {model_.data(), odone};
}

void Bridge::down(std::span<const float> model, float* out, std::size_t n) noexcept {
  std::size_t idone = 0, odone = 0;
  const std::size_t room = std::min(scratch_.size(), queue_.size() - queue_count_);
  soxr_process(down_->s, model.data(), model.size(), &idone, scratch_.data(), room, &odone);
  const std::size_t size = queue_.size();
  for (std::size_t i = 0; i < odone; ++i) queue_[(queue_head_ + queue_count_ + i) % size] = scratch_[i];
  queue_count_ += odone;
  const std::size_t take = std::min(n, queue_count_);
  for (std::size_t i = 0; i < take; ++i) out[i] = queue_[(queue_head_ + i) % size];
  if (take < n) {
    std::fill(out + take, out + n, 0.0f);
    ++short_blocks_;
  }
  queue_head_ = (queue_head_ + take) % size;
  queue_count_ -= take;
}

void Bridge::clear() noexcept { std::fill(queue_.begin(), queue_.end(), 0.0f); }

void Bridge::copy_queue(const Bridge& from) noexcept {
  if (queue_.size() != from.queue_.size()) return;
  std::copy(from.queue_.begin(), from.queue_.end(), queue_.begin());
  queue_head_ = from.queue_head_;
  queue_count_ = from.queue_count_;
}

}  // namespace tonecast::rig
