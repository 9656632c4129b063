/*
 * Drives the stream callbacks directly, with no audio device: a test handler supplies float
 * samples, out_typed wraps it for one sample type, and data() fills a plain vector that stands for
 * the device buffer. The tests then compare that vector, the sizes of the handler's fills and the
 * latency stored in the shared cells. They also check that rendering allocates nothing and what an
 * error prints.
 */
#include "engine/io_driver/output_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/engine/io_driver/test_cells.h"
#include "tests/support/alloc_counter.h"

namespace {

using io_driver::Instants;

// Plays a fixed list of values over and over and notes the size of every fill.
class Values final : public io_driver::OutputHandler {
 public:
  // The list must not be empty, since fill takes the position modulo its size.
  explicit Values(std::vector<float> values, std::vector<std::size_t>* fills = nullptr)
      : values_(std::move(values)), fills_(fills) {}
  void fill(float* buffer, std::size_t samples) noexcept override {
    // Notes a size only while there is reserved room, because growing the vector would allocate
    // inside the callback. A vector without reserved capacity records nothing.
    if (fills_ != nullptr && fills_->size() < fills_->capacity()) fills_->push_back(samples);
    // The position carries over between fills, so a buffer rendered in pieces continues the list
    // where the last piece stopped.
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = values_[next_++ % values_.size()];
  }

 private:
  std::vector<float> values_;
  std::vector<std::size_t>* fills_;
  std::size_t next_ = 0;
};

// Renders the list once through a mono callback and returns the device samples as doubles. A
// double holds every 16-bit and 32-bit integer exactly, so one return type serves all formats
// without loss.
template <class T>
std::vector<double> play(const std::vector<float>& in) {
  auto c = std::make_shared<test::Cells>();
  auto cb = io_driver::out_typed<T>(std::make_unique<Values>(in), 1, test::cells(c));
  std::vector<T> device(in.size());
  cb->data(device.data(), device.size(), Instants{});
  return std::vector<double>(device.begin(), device.end());
}

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(OutputStream, ConvertsToEveryFormatSampleBySample) {
  const std::vector<float> in{1.0f, -1.0f, 0.5f, -0.00001f, 1.7f, -3.0f, 0.0f, nan, 0.25f, -0.5f};
  // Full scale is 32768: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 would be one too many
  // and is limited to 32767. NaN becomes 0, which is silence.
  EXPECT_EQ(play<std::int16_t>(in),
            (std::vector<double>{32767, -32768, 16384, 0, 32767, -32768, 0, 0, 8192, -16384}));
  // The same values moved up by 32768, so silence and NaN sit at 32768. The tiny negative input
  // also lands on 32768, not 32767: it is cut to 0 before the shift.
  EXPECT_EQ(play<std::uint16_t>(in),
            (std::vector<double>{65535, 0, 49152, 32768, 65535, 0, 32768, 32768, 40960, 16384}));
  // -0.00001 times 2147483648 is about -21474.8 and the result is -21474, so fractions are cut
  // toward zero, not rounded.
  EXPECT_EQ(play<std::int32_t>(in),
            (std::vector<double>{2147483647, -2147483648.0, 1073741824, -21474, 2147483647, -2147483648.0, 0,
                                 0, 536870912, -1073741824}));
  const auto f64 = play<double>(in);
  const auto f32 = play<float>(in);
  for (std::size_t i = 0; i < in.size(); ++i) {
    // NaN is not equal to itself, so it needs a check of its own. The float formats pass it on,
    // unlike the integer ones.
    if (std::isnan(in[i])) {
      EXPECT_TRUE(std::isnan(f64[i]) && std::isnan(f32[i]));
      continue;
    }
    EXPECT_EQ(f64[i], double(in[i])) << i;  // widened exactly, never limited
    EXPECT_EQ(f32[i], double(in[i])) << i;
  }
}

// Notes, at every fill, how much of the device buffer was already converted.
class Watcher final : public io_driver::OutputHandler {
 public:
  Watcher(const std::vector<std::int16_t>* device, std::vector<std::size_t>* fills,
          std::vector<std::size_t>* converted)
      : device_(device), fills_(fills), converted_(converted) {}
  // Counts the leading device samples that already hold their expected value and stops at the
  // first that does not. This works because the device pointer is the very buffer that data() is
  // writing.
  void fill(float* buffer, std::size_t samples) noexcept override {
    std::size_t done = 0;
    while (done < device_->size() && (*device_)[done] == io_driver::to_i16(value(done))) ++done;
    fills_->push_back(samples);
    converted_->push_back(done);
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = value(next_++);
  }
  // Runs from 1/1001 to 1000/1001, so it never converts to 0 and a sample still at its initial 0
  // cannot pass for a converted one.
  static float value(std::size_t i) { return float(i % 1000 + 1) / 1001.0f; }

 private:
  const std::vector<std::int16_t>* device_;
  std::vector<std::size_t>* fills_;
  std::vector<std::size_t>* converted_;
  std::size_t next_ = 0;
};

TEST(OutputStream, TypedBuffersRenderInPiecesEachConvertedBeforeTheNext) {
  // 9000 stereo frames: pieces of 4096, 4096 and 808 frames.
  auto c = std::make_shared<test::Cells>();
  std::vector<std::int16_t> device(2 * 9000, 0);
  std::vector<std::size_t> fills, converted;
  auto cb = io_driver::out_typed<std::int16_t>(std::make_unique<Watcher>(&device, &fills, &converted), 2,
                                               test::cells(c));
  cb->data(device.data(), device.size(), Instants{});
  EXPECT_EQ(fills, (std::vector<std::size_t>{8192, 8192, 1616}));
  // The second fill finds the first 8192 samples in place and the third finds 16384. Had all
  // conversion waited until the end, these would be 0.
  EXPECT_EQ(converted, (std::vector<std::size_t>{0, 8192, 16384}));
  for (std::size_t i = 0; i < device.size(); ++i)
    ASSERT_EQ(device[i], io_driver::to_i16(Watcher::value(i))) << i;
}

TEST(OutputStream, LatencyFromInstantsOrFromTheBufferLength) {
  struct Case {
    Instants when;
    std::size_t frames;
    std::uint32_t rate;
    std::uint32_t expected;
  };
  // Instants are in nanoseconds and the result in microseconds. 512 frames at 48000 Hz last
  // 10666.67 us, cut to 10666. In the last row 5'000'000'000 us exceeds the 32-bit limit of
  // 4294967295, so the buffer length is used instead.
  const Case cases[] = {
      {{1'000'000, 1'000'000 + 10'667'000}, 512, 48000, 10667},  // play instant later: the difference
      {{5'000, 5'000}, 512, 48000, 10666},                       // equal: 512 frames at 48000 Hz
      {{9'000, 1'000}, 512, 48000, 10666},                       // earlier: the same estimate
      {{0, 0}, 256, 0, 256000000},                               // no rate: divided by 1
      {{0, 5'000'000'000'000}, 512, 48000, 10666},               // too far ahead for 32 bits: estimated
  };
  for (const auto& k : cases) {
    auto c = std::make_shared<test::Cells>();
    c->sample_rate = k.rate;
    auto cb =
        io_driver::out_typed<float>(std::make_unique<Values>(std::vector<float>{0.0f}), 2, test::cells(c));
    std::vector<float> device(k.frames * 2);
    cb->data(device.data(), device.size(), k.when);
    EXPECT_EQ(c->output_latency_us.load(), k.expected) << k.frames << " at " << k.rate;
  }
  // A typed buffer without timing is estimated per piece: the last piece decides.
  auto c = std::make_shared<test::Cells>();
  auto cb = io_driver::out_typed<std::int32_t>(std::make_unique<Values>(std::vector<float>{0.0f}), 1,
                                               test::cells(c));
  // One full piece of 4096 frames and a last one of 480. The last gives 480 / 48000 s = 10000 us;
  // the whole buffer would have given 95333.
  std::vector<std::int32_t> device(4096 + 480);
  cb->data(device.data(), device.size(), Instants{});
  EXPECT_EQ(c->output_latency_us.load(), 10000u);
}

TEST(OutputStream, CallbacksAllocateNothing) {
  auto c = std::make_shared<test::Cells>();
  std::vector<std::unique_ptr<io_driver::StreamCallback>> callbacks;
  callbacks.push_back(
      io_driver::out_typed<float>(std::make_unique<Values>(std::vector<float>{0.1f}), 2, test::cells(c)));
  callbacks.push_back(
      io_driver::out_typed<double>(std::make_unique<Values>(std::vector<float>{0.1f}), 2, test::cells(c)));
  callbacks.push_back(io_driver::out_typed<std::int32_t>(std::make_unique<Values>(std::vector<float>{0.1f}),
                                                         2, test::cells(c)));
  callbacks.push_back(io_driver::out_typed<std::int16_t>(std::make_unique<Values>(std::vector<float>{0.1f}),
                                                         2, test::cells(c)));
  callbacks.push_back(io_driver::out_typed<std::uint16_t>(std::make_unique<Values>(std::vector<float>{0.1f}),
                                                          2, test::cells(c)));
  std::vector<double> device(2 * 10000);  // large enough for every sample type
  // Counting starts here, after the callbacks and the buffer have been built, so only the calls to
  // data() are measured.
  test::AllocScope scope;
  // Blocks grow from 1 to 9604 frames, at most 19208 samples of the 20000 available. From block 43
  // on (4172 frames) they exceed one piece of 4096, so the loop over pieces is covered too.
  for (int block = 0; block < 100; ++block)
    for (auto& cb : callbacks) cb->data(device.data(), 2 * (1 + block * 97), Instants{block, block + 1000});
  EXPECT_EQ(scope.count(), 0u);
}

TEST(OutputStream, ErrorCallbackPrintsOneLine) {
  auto c = std::make_shared<test::Cells>();
  auto cb = io_driver::out_typed<std::int16_t>(std::make_unique<Values>(std::vector<float>{0.0f}), 2,
                                               test::cells(c));
  testing::internal::CaptureStderr();
  // The message is printed as given, after a fixed prefix and with one newline at the end.
  cb->error("The requested device is no longer available. For example, it has been unplugged.");
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "tembrix: output stream error: The requested device is no longer available. For example, it has been "
      "unplugged.\n");
}

}  // namespace
