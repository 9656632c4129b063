#pragma once
// Plays a network trained at its own sample rate inside a device running at another: host
// samples are interpolated to the model's rate through a windowed-sinc table, the model runs
// there, and a second table brings its output back to the host rate, at a fixed delay of
// `latency()` host samples that the device reports.
//
// Threads: `sinc_table` and `Bridge::make` off the audio thread (they allocate); `tick`, `up`,
// `down`, `clear` and `copy_state` on the audio thread, where they allocate nothing and take
// no lock.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tonecast::neural::infer {

// The interpolation table for converting by `ratio` (source rate over destination rate):
// 257 phases of 2 · half_width taps each, phase after phase, every phase summing to 1.
struct SincTable {
  std::size_t half_width = 0;
  std::vector<float> taps;
};
SincTable sinc_table(double ratio);

class Bridge {
 public:
  // Empty rings and zero counts; `max_block` is the most host samples one `up` takes. Null
  // when a rate is not a positive number.
  static std::unique_ptr<Bridge> make(float host_rate, float model_rate, std::uint32_t max_block);

  // One host sample in, the model (float(float), at its own rate) run on every model sample
  // that becomes due, one host sample out.
  template <class Run>
  float tick(float x, Run&& run) noexcept {
    for (float& v : up(&x, 1)) v = run(v);
    float y = 0;
    down(std::span<const float>(model_.data(), due_[0]), &y, 1);
    return y;
  }

  // The same for a block in two halves, so that the model can run over a block: `up` takes
  // `n` host samples (at most the largest block) and returns the model-rate samples they make
  // due, to be run through the model in place; `down` takes the model's output and writes `n`
  // host samples, exactly as `n` ticks would. A second bridge fed the same host samples (the
  // right channel while both play the same) may take the first one's model output in `down`.
  std::span<float> up(const float* in, std::size_t n) noexcept;
  void down(std::span<const float> model, float* out, std::size_t n) noexcept;
  // Both rings silent and every count back to 0: the delay applies again from the start.
  void clear() noexcept;
  // Takes over the whole state of a bridge between the same rates that was fed the same.
  void copy_state(const Bridge& from) noexcept;

  // Host samples from an input to its output: ceil((e_out + 1) · host / model + e_in).
  std::uint32_t latency() const noexcept { return latency_; }
  // Host samples given out as 0 because the model had not made enough yet; 0 when the delay
  // is long enough.
  std::uint64_t waits() const noexcept { return waits_; }

 private:
  Bridge() = default;

  // One direction: a ring of samples at the source rate read at fractional positions.
  struct Side {
    SincTable table;
    std::vector<float> ring;  // a power of two long
    std::size_t mask = 0;
    std::uint64_t written = 0;
    double ratio = 1;   // source samples per destination sample
    double offset = 0;  // source samples the reading stands behind
    std::uint64_t produced = 0;

    void open(double ratio_of_rates);
    void write(float x) noexcept;
    double position() const noexcept { return double(produced) * ratio - offset; }
    bool ready() const noexcept;
    float read() const noexcept;
    void clear() noexcept;
  };

  Side in_;                         // host samples, read at the model rate
  Side out_;                        // model samples, read at the host rate
  std::vector<float> model_;        // model-rate samples of one block
  std::vector<std::uint32_t> due_;  // per host sample of the block: model samples due so far
  std::uint32_t max_block_ = 0;
  std::uint32_t latency_ = 0;
  std::uint64_t waits_ = 0;
};

}  // namespace tonecast::neural::infer
