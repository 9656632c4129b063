#pragma once
// One output stream's callback state: fills each device buffer from the published plan with
// seek, loop, count-in, recording capture, live MIDI, captured input and the preview voice,
// and reports position and load through the shared audio state. Made once per stream (a
// reconfiguration makes a new one); the callback itself never allocates, frees or waits on
// the engine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/io_driver/output_stream.h"
#include "engine/reference/monitor.h"

namespace graph {
class Scratch;
}

namespace io {

class Shared;

class OutputState final : public io_driver::OutputHandler {
 public:
  static constexpr std::size_t k_sub_block = 1024;
  static constexpr std::size_t k_inputs = 64;

  // Io thread; allocates every buffer the callback will use. `channels` is the device's.
  static std::unique_ptr<OutputState> create(std::shared_ptr<Shared> shared, std::uint32_t channels);
  ~OutputState() override;
  OutputState(const OutputState&) = delete;
  OutputState& operator=(const OutputState&) = delete;

  // Platform audio thread. Fills the interleaved buffer completely; never fails.
  void fill(float* buffer, std::size_t samples) noexcept override;

 private:
  OutputState(std::shared_ptr<Shared> shared, std::uint32_t channels);

  // Takes `count` frames of `n` channels from the input ring into `interleaved_` and, when
  // `split` (some track listens to its input), into `inputs_`, pointing `input_spans_` at the
  // channels (silence when the ring has not enough).
  void capture_input(std::size_t n, std::size_t count, std::size_t frames, bool split) noexcept;
  void mix_preview(std::size_t count) noexcept;
  void capture_recording(std::size_t n, std::size_t count, bool first) noexcept;
  void interleave(float* buffer, std::size_t done, std::size_t count) noexcept;

  std::unique_ptr<graph::Scratch> scratch_;
  reference::MonitorRt monitor_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::vector<float> inputs_;       // this sub-block's input, one run per channel (see capture_input)
  std::vector<float> interleaved_;  // this sub-block's input as the rings carry it, frame by frame
  std::array<float*, k_inputs> input_rows_{};
  std::array<std::span<const float>, k_inputs> input_spans_{};
  std::vector<dsp::MidiEvent> events_;  // reserved for a full live-MIDI ring: never grows
  std::vector<std::uint8_t> ports_;
  std::shared_ptr<Shared> shared_;
  std::uint32_t channels_;
  std::uint64_t rec_start_ = 0;
  std::uint64_t rec_frames_ = 0;
  bool rec_active_ = false;
};

}  // namespace io
