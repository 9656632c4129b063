/*
 * Runs output and input streams against a simulated device catalogue and checks the exact samples,
 * latencies, error texts and callback counts. The fixture puts the one shared NullHardware on a
 * manual clock, so a test builds a stream, calls play(), moves a chosen number of buffers with
 * hw().run(n) and then looks at the result. On the output side a Counter handler fills buffers and
 * take_played() returns what the device received; on the input side feed() queues samples and the
 * test pops them from a ring. Latency, the open flag and the engine's rest come back through the
 * shared Cells. The two timer tests switch the clock and poll against a deadline instead, since
 * their buffers arrive while the test thread sleeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/io_driver/driver.h"
#include "engine/io_driver/input_stream.h"
#include "engine/io_driver/io_fail.h"
#include "engine/io_driver/null_host.h"
#include "engine/io_driver/output_stream.h"
#include "tests/io_driver/test_cells.h"

namespace {

using io_driver::Direction;
using io_driver::NullClock;
using io_driver::NullDeviceSpec;
using io_driver::NullHardware;
using io_driver::SampleFormat;
using io_driver::StreamConfig;

// Counts up by 1/1024 per sample, wrapping at 1: every sample of a run is predictable.
class Counter final : public io_driver::OutputHandler {
 public:
  // `fills` may be null when a test does not count callbacks. It is atomic because under the timer
  // clock fill() runs while the test thread is reading the count. Declare the counter before the
  // stream, so that it outlives the handler pointing at it.
  explicit Counter(std::atomic<std::size_t>* fills = nullptr) : fills_(fills) {}
  void fill(float* buffer, std::size_t samples) noexcept override {
    if (fills_ != nullptr) fills_->fetch_add(1);
    // `next_` carries on from one buffer to the next and counts samples, not frames: in stereo,
    // frame 0 holds values 0 and 1, frame 1 holds 2 and 3. A lost or repeated buffer or swapped
    // channels would therefore show up as a mismatch.
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = value(next_++);
  }
  // Static, so that a test can work out what it expects without a handler. Multiples of 1/1024 are
  // exact in a float, which lets the tests compare without a tolerance: sample 1536 gives 512/1024
  // = 0.5.
  static float value(std::size_t i) { return float(i % 1024) / 1024.0f; }

 private:
  std::atomic<std::size_t>* fills_;
  std::size_t next_ = 0;
};

class NullDriver : public ::testing::Test {
 protected:
  // The hardware is a singleton that outlives each test, so it is reset before use and the clock
  // is chosen explicitly. A failed ASSERT here makes gtest skip the test body, so a running test
  // has a host.
  void SetUp() override {
    hw().reset();
    hw().set_clock(NullClock::manual);
    auto h = io_driver::open_host("null");
    ASSERT_TRUE(h.ok());
    host = std::move(*h);
  }
  // Runs after the test body's own streams are destroyed but before `host` and `cells` are, and
  // leaves no added devices behind for whatever test uses the singleton next.
  void TearDown() override { hw().reset(); }

  static NullHardware& hw() { return NullHardware::instance(); }

  // Asks the host for its list on each call, so devices added or removed since the last call are
  // taken into account. Gives null when no name matches; the first match wins.
  std::shared_ptr<io_driver::Device> device(const std::string& name) {
    auto devices = host->devices();
    for (const auto& d : *devices)
      if (*d->name() == name) return d;
    return nullptr;
  }

  // A stereo 16-bit input "Mic", added to the hardware.
  NullDeviceSpec stereo_mic() {
    // The spec is returned so that a caller can change a field and add it again under the same
    // name, which is how a test changes the format of a device in use.
    NullDeviceSpec spec;
    spec.name = "Mic";
    spec.input_channels = 2;
    spec.format = SampleFormat::i16;
    hw().add_device(spec);
    return spec;
  }

  // Opens and starts Mic at 48000 Hz in buffers of 64 frames, its frames going to `tx`; null
  // when it cannot.
  std::unique_ptr<io_driver::Stream> play_mic(util::RingProducer<float> tx) {
    // The handler gets the producing end of the ring and the caller keeps the consuming end. The
    // returned pointer owns the stream, so capture lasts only as long as the caller holds it.
    auto stream = io_driver::build_input(*device("Mic"), StreamConfig{2, 48000, 64}, SampleFormat::i16,
                                         std::make_unique<io_driver::DirectInput>(test::cells(cells), tx, 2));
    if (!stream.ok() || !(*stream)->play().ok()) return nullptr;
    return std::move(*stream);
  }

  std::unique_ptr<io_driver::Host> host;
  // Shared by the streams a test builds; the handlers' adapters write latency, block size and the
  // open flag here, and the test reads them back.
  std::shared_ptr<test::Cells> cells = std::make_shared<test::Cells>();
};

TEST_F(NullDriver, PlaysWhileStartedAndStopsWhenPausedOrDropped) {
  auto out = host->default_output();
  ASSERT_TRUE(out);
  auto stream = io_driver::build_output(*out, StreamConfig{2, 48000, 256}, SampleFormat::f32,
                                        std::make_unique<Counter>(), test::cells(cells));
  ASSERT_TRUE(stream.ok()) << stream.error();
  EXPECT_EQ((*stream)->buffer_frames(), 256u);
  // Shows that building a stream does not start it. The later comparison begins at
  // Counter::value(0), so it also proves that the handler was not called during these two periods.
  hw().run(2);
  EXPECT_TRUE(hw().take_played("Null device").empty()) << "nothing plays before play()";

  ASSERT_TRUE((*stream)->play().ok());
  hw().run(3);
  const auto played = hw().take_played("Null device");
  ASSERT_EQ(played.size(), 3u * 256 * 2);
  for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], Counter::value(i)) << i;
  // 256 / 48000 s is 5333.3 microseconds, cut to a whole number.
  EXPECT_EQ(cells->output_latency_us.load(), 5333u);  // one buffer ahead: 256 frames at 48000 Hz

  ASSERT_TRUE((*stream)->pause().ok());
  hw().run(2);
  EXPECT_TRUE(hw().take_played("Null device").empty());
  stream->reset();
  hw().run(2);
  EXPECT_TRUE(hw().take_played("Null device").empty());
}

TEST_F(NullDriver, ReconfiguresAndFallsBackToTheDefaultBufferSize) {
  NullDeviceSpec spec;
  spec.name = "Studio";
  // One range from 44100 to 48000, and both of its ends are opened below. 96000 falls outside it,
  // and 4096 frames lies above the buffer limit of 1024.
  spec.rates = {{44100, 48000}};
  spec.buffer_range = io_driver::BufferRange{64, 1024};
  spec.default_buffer = 480;
  spec.format = SampleFormat::i16;
  hw().add_device(spec);
  auto studio = device("Studio");
  ASSERT_TRUE(studio);

  // A rate outside the device's ranges and a buffer size it refuses are both refusals.
  auto refused_rate = io_driver::build_output(*studio, StreamConfig{2, 96000, 256}, SampleFormat::i16,
                                              std::make_unique<Counter>(), test::cells(cells));
  ASSERT_FALSE(refused_rate.ok());
  EXPECT_EQ(refused_rate.error(), io_driver::k_stream_type_unsupported);
  auto refused_size = io_driver::build_output(*studio, StreamConfig{2, 48000, 4096}, SampleFormat::i16,
                                              std::make_unique<Counter>(), test::cells(cells));
  ASSERT_FALSE(refused_size.ok());

  // The device's own buffer size, as the io thread retries with it.
  auto stream = io_driver::build_output(*studio, StreamConfig{2, 44100, std::nullopt}, SampleFormat::i16,
                                        std::make_unique<Counter>(), test::cells(cells));
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ((*stream)->buffer_frames(), 480u);
  ASSERT_TRUE((*stream)->play().ok());
  hw().run(1);
  auto played = hw().take_played("Studio");
  // No size was asked for, so one period is the device's default of 480 frames, times 2 channels.
  ASSERT_EQ(played.size(), 960u);
  for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], io_driver::to_i16(Counter::value(i)));

  // Reopen at another rate and size: the old stream goes first, the new one plays alone.
  stream->reset();
  auto again = io_driver::build_output(*studio, StreamConfig{1, 48000, 64}, SampleFormat::i16,
                                       std::make_unique<Counter>(), test::cells(cells));
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE((*again)->play().ok());
  hw().run(2);
  // Two periods of 64 frames in one channel make 128 samples.
  EXPECT_EQ(hw().take_played("Studio").size(), 128u);
}

TEST_F(NullDriver, EveryOutputFormatReachesTheDevice) {
  const SampleFormat formats[] = {SampleFormat::f32, SampleFormat::f64, SampleFormat::i32, SampleFormat::i16,
                                  SampleFormat::u16};
  for (SampleFormat f : formats) {
    NullDeviceSpec spec;
    // Each format gets a device named after it, so the rounds do not share played samples and a
    // failure says which format broke.
    spec.name = std::string(io_driver::format_name(f));
    spec.format = f;
    hw().add_device(spec);
    auto stream = io_driver::build_output(*device(spec.name), StreamConfig{2, 48000, 128}, f,
                                          std::make_unique<Counter>(), test::cells(cells));
    ASSERT_TRUE(stream.ok()) << spec.name;
    ASSERT_TRUE((*stream)->play().ok());
    hw().run(1);
    const auto played = hw().take_played(spec.name);
    ASSERT_EQ(played.size(), 256u) << spec.name;
    for (std::size_t i = 0; i < played.size(); ++i) {
      const float x = Counter::value(i);
      // The played samples are the device's own numbers, not scaled back to -1..1. The two float
      // formats hold the counter's value exactly, so it is expected unchanged; the integer formats
      // expect what the driver's own conversion gives for the same value.
      double expected = x;
      if (f == SampleFormat::i16) expected = io_driver::to_i16(x);
      if (f == SampleFormat::u16) expected = io_driver::to_u16(x);
      if (f == SampleFormat::i32) expected = io_driver::to_i32(x);
      ASSERT_EQ(played[i], expected) << spec.name << " sample " << i;
    }
  }
}

TEST_F(NullDriver, OtherFormatsAskThePlatformForFloat) {
  NullDeviceSpec spec;
  spec.name = "Eight";
  spec.format = SampleFormat::i8;
  spec.accepts = {SampleFormat::i8};  // like a platform that cannot convert
  hw().add_device(spec);
  auto stream = io_driver::build_output(*device("Eight"), StreamConfig{2, 48000, 128}, SampleFormat::i8,
                                        std::make_unique<Counter>(), test::cells(cells));
  ASSERT_FALSE(stream.ok());
  // The text is built in two steps: cannot_open_output() puts its prefix before the driver's
  // error, then friendly() leads with advice for the user and keeps the technical text in
  // parentheses. The whole string is compared, so a change to either step fails here.
  EXPECT_EQ(
      io_fail::friendly(io_fail::cannot_open_output(stream.error()), "Eight"),
      "Eight would not open in a format Tembrix can use. Choose another output, or set its format to 48000 "
      "Hz "
      "in the system's sound settings. (cannot open output: The requested stream type is not supported by "
      "the device.)");
}

TEST_F(NullDriver, CapturesInputAtTheOutputRate) {
  stereo_mic();
  auto [tx, rx] = util::make_ring<float>(48000 * 2 * 2);
  auto stream = play_mic(tx);
  ASSERT_TRUE(stream) << "the input did not start";
  std::vector<double> samples(64 * 2 * 3);
  // The cast to int comes before the subtraction because `i` is unsigned and would wrap below 192.
  // The ramp runs from -19200 to 19100 in steps of 100, inside the 16-bit range and with both
  // signs.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = double(int(i) - 192) * 100;
  hw().feed("Mic", samples);
  hw().run(4);  // the fourth buffer finds nothing queued and captures silence
  ASSERT_EQ(rx.size(), 64u * 2 * 4);
  for (std::size_t i = 0; i < 64 * 2 * 4; ++i) {
    float v = 0;
    ASSERT_TRUE(rx.pop(v));
    // Dividing by 32768, a power of two, is exact in a float, so equality holds: the first sample
    // is -19200 / 32768 = -0.5859375. Past the 384 fed samples zeros are expected.
    ASSERT_EQ(v, i < samples.size() ? float(samples[i]) / 32768.0f : 0.0f) << i;
  }
  EXPECT_EQ(cells->input_block.load(), 64u);
  EXPECT_EQ(cells->input_latency_us.load(), 1333u);  // one buffer behind: 64 frames at 48000 Hz
}

// Fed samples reach the stream as the same numbers whether it takes them as they were
// encoded when fed or converts them itself, also when the device's format changes while
// samples are still queued.
TEST_F(NullDriver, CapturedSamplesSurviveAChangeOfTheDevicesFormat) {
  NullDeviceSpec spec = stereo_mic();
  auto [tx, rx] = util::make_ring<float>(48000 * 2 * 2);
  auto stream = play_mic(tx);
  ASSERT_TRUE(stream) << "the input did not start";
  std::vector<double> fed;
  const auto feed = [&](std::size_t frames) {
    std::vector<double> samples(frames * 2);
    // `fed` still has its old size while this loop runs, so the ramp goes on across calls: 10 more
    // per sample, starting at -900. Appending to `fed` before the loop would leave a gap in the
    // numbers.
    for (double& v : samples) v = double(fed.size() + (&v - samples.data())) * 10 - 900;
    fed.insert(fed.end(), samples.begin(), samples.end());
    hw().feed("Mic", samples);
  };
  feed(96);
  hw().run(1);  // half a buffer stays queued
  spec.format = SampleFormat::f32;
  hw().add_device(spec);
  feed(64);
  // The 64 frames taken here are 32 queued under the 16-bit format and 32 queued under the float
  // one, so a single buffer spans the change. Another 32 float frames stay queued for the next
  // run.
  hw().run(1);  // the stream still takes 16-bit samples
  spec.format = SampleFormat::i16;
  hw().add_device(spec);
  feed(64);
  hw().run(3);  // the last buffer finds half of one queued
  // Five buffers hold 640 samples. The three feeds gave 96 + 64 + 64 frames, 448 samples, so the
  // last 192 captured samples must be silence.
  ASSERT_EQ(rx.size(), 64u * 2 * 5);
  for (std::size_t i = 0; i < 64 * 2 * 5; ++i) {
    float v = 0;
    ASSERT_TRUE(rx.pop(v));
    ASSERT_EQ(v, i < fed.size() ? float(fed[i]) / 32768.0f : 0.0f) << i;
  }
}

TEST_F(NullDriver, ConvertsAnInputThatRunsOnlyAtItsOwnRate) {
  NullDeviceSpec spec;
  spec.name = "Old mic";
  spec.input_channels = 1;
  spec.output_channels = 0;
  spec.default_rate = 24000;
  // A range with equal ends allows a single rate, which is what makes the direct attempt at 48000
  // Hz fail.
  spec.rates = {{24000, 24000}};
  hw().add_device(spec);
  auto mic = device("Old mic");
  const std::uint32_t output_rate = 48000;

  // As the io thread does it: the output rate first, then the device's own rate, converted.
  auto [tx, rx] = util::make_ring<float>(output_rate * 2);
  auto direct = io_driver::build_input(*mic, StreamConfig{1, output_rate, 256}, SampleFormat::f32,
                                       std::make_unique<io_driver::DirectInput>(test::cells(cells), tx, 1));
  ASSERT_FALSE(direct.ok());
  const auto config = *mic->default_config(Direction::input);
  // A second ring is needed because the first producer went into the handler of the refused
  // stream.
  auto [tx2, rx2] = util::make_ring<float>(output_rate * 2);
  auto converted = io_driver::build_input(
      *mic, StreamConfig{1, config.sample_rate, std::nullopt}, config.format,
      std::make_unique<io_driver::ConvertingInput>(
          test::cells(cells), 1, io_fail::RateConverter(tx2, config.sample_rate, output_rate, 1)));
  ASSERT_TRUE(converted.ok()) << converted.error();
  ASSERT_TRUE((*converted)->play().ok());
  hw().feed("Old mic", std::vector<double>(512 * 10, 0.5));
  hw().run(10);
  // 5120 frames at 24000 Hz are 10240 frames at 48000 Hz, less the one frame that primes.
  EXPECT_EQ(rx2.size(), 2u * (512 * 10 - 1));
  float v = 0;
  while (rx2.pop(v)) ASSERT_EQ(v, 0.5f);
}

TEST_F(NullDriver, LosingTheDevicePausesAndReportsOnce) {
  NullDeviceSpec spec;
  spec.name = "USB";
  hw().add_device(spec);
  auto usb = device("USB");
  auto stream = io_driver::build_output(*usb, StreamConfig{2, 48000, 128}, SampleFormat::i16,
                                        std::make_unique<Counter>(), test::cells(cells));
  ASSERT_TRUE(stream.ok());
  ASSERT_TRUE((*stream)->play().ok());
  hw().run(1);
  EXPECT_TRUE(cells->output_open.load());
  testing::internal::CaptureStderr();
  hw().remove_device("USB");
  hw().run(3);
  // Capture began before the removal and went on through three more periods, so comparing with
  // exactly one line proves that the loss is reported and is not repeated.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "tembrix: output stream error: The requested device is no longer available. For example, it has been "
      "unplugged.\n");
  EXPECT_FALSE(cells->output_open.load());  // the output is no longer open
  // Gone from the catalogue, and a restart says why in the user's words.
  EXPECT_FALSE(device("USB"));
  auto restart = (*stream)->play();
  ASSERT_FALSE(restart.ok());
  EXPECT_EQ(
      io_fail::friendly(io_fail::cannot_start_output(restart.error()), "USB"),
      "USB is not available: it may be unplugged, turned off or disabled. (cannot start output: the device "
      "associated with the stream is no longer available)");
  // `usb` was obtained before the removal and still points to a device object, so opening through
  // an old handle has to be refused as well, not just a lookup by name.
  auto rebuild = io_driver::build_output(*usb, StreamConfig{2, 48000, 128}, SampleFormat::i16,
                                         std::make_unique<Counter>(), test::cells(cells));
  ASSERT_FALSE(rebuild.ok());
  EXPECT_EQ(rebuild.error(), io_driver::k_device_gone);
  // The input side reports with its own prefix.
  NullDeviceSpec mic;
  mic.name = "Mic";
  hw().add_device(mic);
  auto [tx, rx] = util::make_ring<float>(1024);
  auto input = io_driver::build_input(*device("Mic"), StreamConfig{2, 48000, 64}, SampleFormat::f32,
                                      std::make_unique<io_driver::DirectInput>(test::cells(cells), tx, 2));
  ASSERT_TRUE(input.ok());
  ASSERT_TRUE((*input)->play().ok());
  // There is no run() after this removal: the report is already written when remove_device()
  // returns.
  testing::internal::CaptureStderr();
  hw().remove_device("Mic");
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "tembrix: input stream error: The requested device is no longer available. For example, it has been "
      "unplugged.\n");
}

TEST_F(NullDriver, XrunsAreCountedAndUntimedBuffersAreNotPassedOn) {
  std::atomic<std::size_t> fills{0};
  auto stream =
      io_driver::build_output(*host->default_output(), StreamConfig{2, 48000, 128}, SampleFormat::f32,
                              std::make_unique<Counter>(&fills), test::cells(cells));
  ASSERT_TRUE(stream.ok());
  ASSERT_TRUE((*stream)->play().ok());
  hw().run(2);
  EXPECT_EQ((*stream)->xruns(), 0u);
  hw().inject_xrun("Null device");
  hw().run(2);
  EXPECT_EQ((*stream)->xruns(), 1u);
  // Four periods gave four fills, so the xrun is counted without costing or adding a callback.
  EXPECT_EQ(fills.load(), 4u);

  testing::internal::CaptureStderr();
  hw().break_timestamps("Null device");
  hw().run(1);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests only whether the text starts with the prefix; the rest of the
  // message is left open.
  EXPECT_EQ(err.rfind("tembrix: output stream error: ", 0), 0u) << err;
  // The buffer with the broken time is reported and withheld from the handler. The fault covers
  // that one buffer: the next period is filled again and the count reaches 5.
  EXPECT_EQ(fills.load(), 4u);
  hw().run(1);
  EXPECT_EQ(fills.load(), 5u);
}

TEST_F(NullDriver, TimerClockRunsTheProgramsOutput) {
  hw().set_clock(NullClock::timer);
  std::atomic<std::size_t> fills{0};
  auto stream =
      io_driver::build_output(*host->default_output(), StreamConfig{2, 48000, 256}, SampleFormat::f32,
                              std::make_unique<Counter>(&fills), test::cells(cells));
  ASSERT_TRUE(stream.ok());
  ASSERT_TRUE((*stream)->play().ok());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fills.load() < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(fills.load(), 5u);
  ASSERT_TRUE((*stream)->pause().ok());
  // Read after pause() has returned, so a callback still arriving later would change it. The 30 ms
  // wait spans more than five periods of 5.3 ms.
  const std::size_t paused_at = fills.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fills.load(), paused_at);
}

}  // namespace

namespace {

// Marks the engine's rest after each buffer while `resting` is set, and keeps the stream
// clock of every buffer it is handed.
class RestingCallback final : public io_driver::StreamCallback {
 public:
  explicit RestingCallback(std::shared_ptr<test::Cells> cells) : cells_(std::move(cells)) {}
  void data(void*, std::size_t, const io_driver::Instants& when) noexcept override {
    // The ring count is read on entry and stored at the end. A bell that rings in between is thus
    // newer than the stored count and is not mistaken for one this buffer already knew about.
    const std::uint64_t rings = cells_->rest.bell.rings();
    clocks.push_back(when.callback);
    // Raised after the clock is stored, so a count of n means that n clocks have been recorded.
    calls.fetch_add(1);
    cells_->rest.since.store(resting.load() ? rings : util::StreamRest::k_awake);
  }
  void error(std::string_view) noexcept override {}
  // Hands the stream the same rest state that the test rings through `cells`.
  util::StreamRest* rest() const noexcept override { return &cells_->rest; }

  std::atomic<bool> resting{true};
  std::atomic<std::size_t> calls{0};
  std::vector<std::int64_t> clocks;  // read once the stream is paused

 private:
  std::shared_ptr<test::Cells> cells_;
};

// A timer stream leaves out the buffers of the engine's rest and plays one now and then to
// look again; the bell (for an input, a feed) wakes it at the period then due, its clock
// counting the periods it slept through.
TEST_F(NullDriver, TimerClockSleepsThroughTheRestUntilTheBellRings) {
  using namespace std::chrono;
  hw().set_clock(NullClock::timer);
  constexpr std::int64_t k_period = 10'000'000;  // 480 frames at 48000 Hz, in ns
  for (const Direction direction : {Direction::output, Direction::input}) {
    SCOPED_TRACE(direction == Direction::output ? "output" : "input");
    auto callback = std::make_unique<RestingCallback>(cells);
    // Moving the unique_ptr does not move the object, so this reference stays good while the
    // stream owns the callback.
    RestingCallback& cb = *callback;
    // Built on the device directly, because build_output() and build_input() take a handler while
    // this test needs its own StreamCallback with a rest().
    auto stream = host->default_output()->build_stream(direction, StreamConfig{2, 48000, 480},
                                                       SampleFormat::f32, std::move(callback));
    ASSERT_TRUE(stream.ok());
    const auto started = steady_clock::now();
    const auto elapsed = [&] { return duration_cast<nanoseconds>(steady_clock::now() - started).count(); };
    ASSERT_TRUE((*stream)->play().ok());
    std::this_thread::sleep_for(milliseconds(300));
    // About 30 periods passed: the first buffer, then one every 100 ms at most.
    EXPECT_GE(cb.calls.load(), 1u);
    // Looks at about 0, 100, 200 and 300 ms make some four calls. The limit of 8 leaves room for
    // timing yet stays far below the 30 of a stream that never sleeps.
    EXPECT_LE(cb.calls.load(), 8u);

    const auto wake = [&](std::size_t buffers) {
      // The count before the wake is also the index in `clocks` of the next buffer to arrive,
      // which is how the callers use it.
      const std::size_t before = cb.calls.load();
      const std::int64_t rang = elapsed();
      if (direction == Direction::input)
        hw().feed(std::string(io_driver::k_null_device_name), std::vector<double>(512, 0.25));
      else
        cells->rest.bell.ring();
      const auto deadline = steady_clock::now() + seconds(5);
      while (cb.calls.load() < before + buffers && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
      return std::pair{before, rang};
    };
    // Still resting: each wake plays the period due and sleeps again.
    for (int round = 0; round < 3; ++round) {
      std::this_thread::sleep_for(milliseconds(145));
      const auto [before, rang] = wake(1);
      ASSERT_GT(cb.calls.load(), before);
      // The clock moves in whole periods, so it may trail the elapsed time by one, and `started`
      // was taken shortly before play(), hence the second. For a bell at 450 ms the clock must
      // read at least 430 ms; one that counted only the played buffers would be far behind.
      EXPECT_GE(cb.clocks[before], rang - 2 * k_period) << round << ": the clock stood still";
    }
    // Cleared before the wake, so that the woken buffer stores k_awake. In the other order it
    // could mark a rest again and the following buffers would be left out.
    cb.resting = false;
    const std::size_t before = wake(8).first;
    ASSERT_TRUE((*stream)->pause().ok());
    ASSERT_GE(cb.clocks.size(), before + 8);
    // Once awake, no period may be skipped: the clocks are multiples of 10 ms and exactly one
    // period apart. The stream is paused by now, so the list no longer grows.
    for (std::size_t i = before; i + 1 < cb.clocks.size(); ++i) {
      EXPECT_EQ(cb.clocks[i] % k_period, 0) << i;
      EXPECT_EQ(cb.clocks[i + 1] - cb.clocks[i], k_period) << i;
    }
    // Both directions share `cells`, so the input round starts awake whatever the output round
    // left there.
    cells->rest.since = util::StreamRest::k_awake;
  }
}

}  // namespace
