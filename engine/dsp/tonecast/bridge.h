#pragma once
// Plays a network trained at its own sample rate inside a device running at another: the
// block goes through a converter to the model's rate, the model runs there, and a second
// converter brings it back. A queue primed with silence turns the converters' uneven output
// into exactly one output sample per input sample, at a fixed delay the device reports.
//
// Threads: `make` off the audio thread (it allocates and settles the converters); `process`
// and `clear` on the audio thread, where they allocate nothing and take no lock.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace tonecast::rig {

class Bridge {
 public:
  // Null when a converter cannot be made for the two rates.
  static std::unique_ptr<Bridge> make(double host_rate, double model_rate, std::uint32_t max_block);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // One block in two halves: `up` converts `n` host samples (at most the largest block) and
  // returns them at the model's rate, to be run through the model in place; `down` takes the
  // model's output and writes exactly `n` host samples. A second bridge that follows a first
  // one (the right channel while both play the same) may take the first one's model output
  // in `down`, which keeps the two bridges in the same state.
  std::span<float> up(const float* in, std::size_t n) noexcept;
  void down(std::span<const float> model, float* out, std::size_t n) noexcept;
  // Silences what waits in the output queue; the converters keep their few milliseconds of
  // history (they cannot be emptied without memory being freed and taken again).
  void clear() noexcept;
  // Takes over the output queue of a bridge that was fed the same (see `down`).
  void copy_queue(const Bridge& from) noexcept;

  // Host samples from an input to its output.
  std::uint32_t latency() const noexcept { return latency_; }
  // Blocks whose output ran short of converted samples (filled with silence); should stay 0.
  std::uint64_t short_blocks() const noexcept { return short_blocks_; }

 private:
  Bridge() = default;
  bool open(double host_rate, double model_rate, std::uint32_t max_block);
  void warm(std::size_t samples, std::size_t chunk);
  void prime(std::size_t count) noexcept;

  struct Converter;
  std::unique_ptr<Converter> up_;
  std::unique_ptr<Converter> down_;
  std::vector<float> model_;    // model-rate samples of one block
  std::vector<float> scratch_;  // host-rate samples as the converter hands them out
  std::vector<float> queue_;    // host-rate output waiting to leave, a ring
  std::size_t queue_head_ = 0;
  std::size_t queue_count_ = 0;
  std::uint32_t latency_ = 0;
  std::uint32_t max_block_ = 0;
  std::uint64_t short_blocks_ = 0;
};

}  // namespace tonecast::rig
