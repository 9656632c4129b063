#include "engine/io_driver/input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/engine/io_driver/test_cells.h"
#include "tests/support/alloc_counter.h"

namespace {

using io_driver::Instants;
using util::RingConsumer;

std::vector<float> drain(util::RingConsumer<float>& rx) {
  std::vector<float> out;
  float v;
  while (rx.pop(v)) out.push_back(v);
  return out;
}

template <class T>
std::vector<float> capture(const std::vector<T>& device) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(1024);
  auto cb = io_driver::in_typed<T>(std::make_unique<io_driver::DirectInput>(test::cells(c), tx, 1));
  std::vector<T> buffer = device;
  cb->data(buffer.data(), buffer.size(), Instants{});
  return drain(rx);
}

TEST(InputStream, ConvertsEveryFormatToFloat) {
  EXPECT_EQ(capture<std::int16_t>({-32768, 32767, 0, 16384}),
            (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f, 0.5f}));
  EXPECT_EQ(capture<std::uint16_t>({0, 32768, 65535}),
            (std::vector<float>{-1.0f, 0.0f, 32767.0f / 32768.0f}));
  EXPECT_EQ(capture<std::int32_t>({-2147483647 - 1, 1073741824, 0}), (std::vector<float>{-1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(capture<double>({0.1, -2.5, 1e-50}), (std::vector<float>{0.1f, -2.5f, 0.0f}));
  EXPECT_EQ(capture<float>({0.1f, -2.5f}), (std::vector<float>{0.1f, -2.5f}));
}

struct DirectCase {
  std::uint32_t channels;
  std::size_t samples;
  std::size_t ring_room;
  std::size_t expected;  // samples that reach the ring
};

TEST(InputStream, DirectHandlerKeepsAtMost64ChannelsAndDropsWhenFull) {
  const DirectCase cases[] = {
      {10, 10 * 3, 1000, 10 * 3},  // every channel of a 10-channel device
      {80, 80 * 2, 1000, 64 * 2},  // the first 64 of 80
      {2, 2 * 3 + 1, 1000, 7},     // a stray sample is a frame of one
      {2, 2 * 3, 5, 4},            // room for 5: the third frame is dropped whole, so
                                   // the channels of later frames stay in place
      {0, 5, 1000, 0},             // no channels: nothing kept
  };
  for (const auto& k : cases) {
    auto c = std::make_shared<test::Cells>();
    auto [tx, rx] = util::make_ring<float>(k.ring_room);
    io_driver::DirectInput in(test::cells(c), tx, k.channels);
    std::vector<float> buffer(k.samples);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = float(i);
    in.handle(buffer.data(), buffer.size(), Instants{});
    const auto got = drain(rx);
    ASSERT_EQ(got.size(), k.expected) << k.channels << " channels";
    // Frame by frame, in order, from the start of each frame.
    const std::size_t stride = std::max<std::uint32_t>(k.channels, 1);
    const std::size_t keep = std::min<std::uint32_t>(k.channels, 64);
    std::size_t j = 0;
    for (std::size_t at = 0; at < k.samples && j < got.size(); at += stride)
      for (std::size_t i = 0; i < std::min(keep, k.samples - at) && j < got.size(); ++i, ++j)
        EXPECT_EQ(got[j], float(at + i));
  }
}

TEST(InputStream, TypedBuffersGoInPiecesAndReportTheLargestBlock) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(20000);
  auto cb =
      io_driver::in_typed<std::int16_t>(std::make_unique<io_driver::DirectInput>(test::cells(c), tx, 1));
  std::vector<std::int16_t> device(10000);
  for (std::size_t i = 0; i < device.size(); ++i) device[i] = std::int16_t(i);
  cb->data(device.data(), device.size(), Instants{});
  EXPECT_EQ(c->input_block.load(), 4096u);
  const auto got = drain(rx);
  ASSERT_EQ(got.size(), 10000u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], float(std::int16_t(i)) / 32768.0f);
}

TEST(InputStream, LatencyOnlyWhenTheCallbackIsNotEarlier) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(64);
  io_driver::DirectInput in(test::cells(c), tx, 2);
  float frame[2] = {0, 0};
  in.handle(frame, 2, Instants{7'000'000, 2'000'000});
  EXPECT_EQ(c->input_latency_us.load(), 5000u);
  in.handle(frame, 2, Instants{1'000'000, 2'000'000});  // earlier: the value stays
  EXPECT_EQ(c->input_latency_us.load(), 5000u);
  in.handle(frame, 2, Instants{3'000'000, 3'000'000});
  EXPECT_EQ(c->input_latency_us.load(), 0u);
  EXPECT_EQ(c->input_block.load(), 1u);
}

std::vector<float> convert(double device_rate, double output_rate, std::uint32_t channels,
                           std::size_t input_channels, const std::vector<float>& samples) {
  auto [tx, rx] = util::make_ring<float>(100000);
  io_driver::io_fail::RateConverter conv(tx, std::uint32_t(device_rate), std::uint32_t(output_rate),
                                         channels);
  conv.push_interleaved(samples.data(), samples.size(), input_channels);
  return drain(rx);
}

TEST(RateConverter, LinearInterpolationByStep) {
  // Step 1: one frame behind the input.
  EXPECT_EQ(convert(48000, 48000, 1, 1, {1, 2, 3, 4}), (std::vector<float>{1, 2, 3}));
  // Step 0.5: two frames per input frame, at positions 0 and 0.5.
  EXPECT_EQ(convert(24000, 48000, 1, 1, {0, 2, 4}), (std::vector<float>{0, 1, 2, 3}));
  // Step 2: every second input frame.
  EXPECT_EQ(convert(96000, 48000, 1, 1, {0, 1, 2, 3, 4, 5}), (std::vector<float>{0, 2, 4}));
  // A mono device feeding two channels: the second is silent.
  EXPECT_EQ(convert(48000, 48000, 2, 1, {5, 6, 7}), (std::vector<float>{5, 0, 6, 0}));
  // An output rate of 0 counts as 1 Hz and a device of 0 channels as one channel.
  auto [tx, rx] = util::make_ring<float>(8);
  io_driver::io_fail::RateConverter zero(tx, 1, 0, 0);
  EXPECT_EQ(zero.step(), 1.0);
  EXPECT_EQ(zero.channels(), 1u);
}

TEST(RateConverter, RunsOnAcrossBuffersAndKeepsLength) {
  // 44100 Hz into 48000 Hz over many odd-sized buffers: the length follows the ratio and a
  // constant level stays that level.
  auto [tx, rx] = util::make_ring<float>(200000);
  io_driver::io_fail::RateConverter conv(tx, 44100, 48000, 2);
  std::vector<float> buffer(2 * 441, 0.25f);
  std::size_t frames_in = 0;
  test::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    const std::size_t n = 2 * (441 - std::size_t(i % 7));
    conv.push_interleaved(buffer.data(), n, 2);
    frames_in += n / 2;
  }
  EXPECT_EQ(scope.count(), 0u);
  const auto out = drain(rx);
  const double expected = double(frames_in - 1) * 48000.0 / 44100.0;
  EXPECT_NEAR(double(out.size() / 2), expected, 1.0);
  for (float v : out) ASSERT_FLOAT_EQ(v, 0.25f);
}

// The converter collects what it makes into runs of a fixed size before each push. Whatever
// the device buffers and however many frames one call makes (more than a run when the step
// is small and the frames wide), the result is the one of a single call, and a ramp comes
// out as the same ramp at the output rate.
TEST(RateConverter, BuffersAndRunsDoNotChangeTheResult) {
  struct Case {
    const char* name;
    std::uint32_t device_rate, output_rate, channels;
    std::size_t frames;
    std::vector<std::size_t> buffers;  // frames per call, repeated until the input ends
  };
  const Case cases[] = {
      {"44.1 kHz into 48 kHz, two channels, odd buffers", 44100, 48000, 2, 5000, {441, 1, 7, 130}},
      {"widest input, buffers of one frame", 44100, 48000, 64, 300, {1}},
      {"widest input, many runs in one call", 8000, 48000, 64, 400, {400}},
      {"96 kHz into 48 kHz skips frames", 96000, 48000, 3, 2001, {64, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Channel k of input frame f is k + f / 1024: linear in f, exact in float.
    std::vector<float> in(c.frames * c.channels);
    for (std::size_t f = 0; f < c.frames; ++f)
      for (std::size_t k = 0; k < c.channels; ++k) in[f * c.channels + k] = float(k) + float(f) / 1024.0f;

    auto [tx, rx] = util::make_ring<float>(1 << 20);
    io_driver::io_fail::RateConverter whole(tx, c.device_rate, c.output_rate, c.channels);
    whole.push_interleaved(in.data(), in.size(), c.channels);
    const std::vector<float> once = drain(rx);

    auto [tx2, rx2] = util::make_ring<float>(1 << 20);
    io_driver::io_fail::RateConverter pieces(tx2, c.device_rate, c.output_rate, c.channels);
    for (std::size_t f = 0, b = 0; f < c.frames; ++b) {
      const std::size_t n = std::min(c.buffers[b % c.buffers.size()], c.frames - f);
      pieces.push_interleaved(in.data() + f * c.channels, n * c.channels, c.channels);
      f += n;
    }
    EXPECT_EQ(drain(rx2), once);

    const double step = double(c.device_rate) / double(c.output_rate);
    const std::size_t out_frames = once.size() / c.channels;
    ASSERT_EQ(once.size(), out_frames * c.channels);
    EXPECT_NEAR(double(out_frames), double(c.frames - 1) / step, 1.0);
    for (std::size_t m = 0; m < out_frames; ++m)
      for (std::size_t k = 0; k < c.channels; ++k)
        ASSERT_NEAR(once[m * c.channels + k], double(k) + double(m) * step / 1024.0, 1e-4) << m << "," << k;
  }
}

// A ring with room for part of a frame takes only the whole frames; once the reader makes
// room, the next frames arrive whole, so the channels never trade places.
TEST(RateConverter, AFullRingDropsWholeFrames) {
  auto [tx, rx] = util::make_ring<float>(7);
  io_driver::io_fail::RateConverter conv(tx, 48000, 48000, 2);
  const float first[] = {0, 100, 1, 101, 2, 102, 3, 103, 4, 104, 5, 105};
  conv.push_interleaved(first, 12, 2);
  EXPECT_EQ(drain(rx), (std::vector<float>{0, 100, 1, 101, 2, 102}));
  const float more[] = {6, 106, 7, 107};
  conv.push_interleaved(more, 4, 2);
  EXPECT_EQ(drain(rx), (std::vector<float>{5, 105, 6, 106}));
}

TEST(InputStream, ConvertingHandlerFeedsTheConverter) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(64);
  io_driver::ConvertingInput in(test::cells(c), 2, io_driver::io_fail::RateConverter(tx, 24000, 48000, 2));
  const float frames[] = {0, 10, 2, 20};
  in.handle(frames, 4, Instants{2000, 1000});
  EXPECT_EQ(drain(rx), (std::vector<float>{0, 10, 1, 15}));
  EXPECT_EQ(c->input_block.load(), 2u);
  EXPECT_EQ(c->input_latency_us.load(), 1u);
}

TEST(InputStream, CallbacksAllocateNothing) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(1 << 16);
  auto i16 =
      io_driver::in_typed<std::int16_t>(std::make_unique<io_driver::DirectInput>(test::cells(c), tx, 2));
  auto [tx2, rx2] = util::make_ring<float>(1 << 16);
  auto f64 = io_driver::in_typed<double>(std::make_unique<io_driver::ConvertingInput>(
      test::cells(c), 2, io_driver::io_fail::RateConverter(tx2, 44100, 48000, 2)));
  std::vector<double> device(2 * 9000, 0.0);
  test::AllocScope scope;
  for (int block = 0; block < 50; ++block) {
    i16->data(device.data(), 2 * (1 + block * 170), Instants{});
    f64->data(device.data(), 2 * (1 + block * 170), Instants{});
    float v;
    while (rx.pop(v)) {
    }
    while (rx2.pop(v)) {
    }
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(InputStream, ErrorCallbackPrintsOneLine) {
  auto c = std::make_shared<test::Cells>();
  auto [tx, rx] = util::make_ring<float>(8);
  auto cb = io_driver::in_typed<float>(std::make_unique<io_driver::DirectInput>(test::cells(c), tx, 1));
  testing::internal::CaptureStderr();
  cb->error("boom");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tembrix: input stream error: boom\n");
}

}  // namespace
