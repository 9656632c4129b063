// Opens a real JACK server's device through the driver layer. Runs only where jackd is
// installed; the server uses the dummy backend, so no sound card is needed.

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io_driver/driver.h"
#include "engine/io_driver/jack_probe.h"
#include "engine/io_driver/midi.h"
#include "engine/io_driver/output_stream.h"
#include "tests/engine/io_driver/jack_server.h"
#include "tests/engine/io_driver/test_cells.h"

namespace {

using test::Clock;
using test::jack_tests_wanted;
using test::JackServer;
using test::kJackOptIn;

// Writes silence and counts how often it is asked for sound. The counter is borrowed by pointer,
// so it must outlive the stream that owns this handler.
class Tone final : public io_driver::OutputHandler {
 public:
  explicit Tone(std::atomic<std::size_t>* calls) : calls_(calls) {}
  void fill(float* buffer, std::size_t samples) noexcept override {
    // An atomic add takes no lock, so counting cannot hold up the callback, and the test may read
    // the total from another thread.
    calls_->fetch_add(1);
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = 0.0f;
  }

 private:
  std::atomic<std::size_t>* calls_;
};

TEST(JackSmoke, PlaysHalfASecondThroughAServerOfItsOwn) {
  if (!jack_tests_wanted()) GTEST_SKIP() << kJackOptIn;
  // The process id in the name lets two runs of these tests on one machine have a server each
  // without clashing.
  JackServer server("tembrix-test-" + std::to_string(getpid()));
  if (!server.start()) GTEST_SKIP() << "jackd is not installed or could not start here";

  ASSERT_TRUE(io_driver::find("jack")) << "a running server makes the JACK driver available";
  auto host = io_driver::open_host("jack");
  ASSERT_TRUE(host.ok()) << host.error();
  auto out = (*host)->default_output();
  ASSERT_TRUE(out) << "the dummy backend has playback ports";
  auto config = out->default_config(io_driver::Direction::output);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->sample_rate, 48000u);

  // Shared with the stream's callback. The test's own reference keeps the cells readable after the
  // stream is gone.
  auto cells = std::make_shared<test::Cells>();
  std::atomic<std::size_t> calls{0};
  // Two channels at 48000 Hz in periods of 256 frames, in the sample format the device itself
  // reported, so no format is assumed here.
  auto stream = io_driver::build_output(*out, io_driver::StreamConfig{2, 48000, 256}, config->format,
                                        std::make_unique<Tone>(&calls), test::cells(cells));
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE((*stream)->play().ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE((*stream)->pause().ok());
  // Destroys the stream and with it the handler, so the count is final when it is read below and
  // nothing points at the local counter any more.
  stream->reset();
  // 0.5 s of 256-frame periods at 48000 Hz is about 94 callbacks; allow a slow start.
  EXPECT_GT(calls.load(), 20u);
  EXPECT_GT(cells->output_latency_us.load(), 0u);
}

TEST(JackSmoke, MidiTravelsFromASourceToOurInputPort) {
  if (!jack_tests_wanted()) GTEST_SKIP() << kJackOptIn;
  JackServer server("tembrix-midi-" + std::to_string(getpid()));
  if (!server.start()) GTEST_SKIP() << "jackd is not installed or could not start here";

  // A source of the test's own, as a keyboard would be.
  RtMidiOut keyboard(RtMidi::UNIX_JACK, "keys");
  // The client name and the port name together make the JACK name "keys:out", which the replug
  // test opens directly.
  keyboard.openVirtualPort("out");
  std::string source;
  // A failed listing becomes an empty list, so it shows up as the missing source in the assertion
  // below.
  for (const auto& name : io_driver::midi_sources("tembrix-probe").value_or(std::vector<std::string>{}))
    if (name.find("keys") != std::string::npos) source = name;
  ASSERT_FALSE(source.empty()) << "the source is listed";

  std::mutex mutex;
  std::vector<std::vector<unsigned char>> heard;
  // The callback refers to the mutex and the list above. Both are declared before the input, so
  // they are destroyed after it.
  auto input = io_driver::MidiInput::open(source, 0, "tembrix", "tembrix-in",
                                          [&](const unsigned char* bytes, std::size_t n) {
                                            std::lock_guard lock(mutex);
                                            heard.emplace_back(bytes, bytes + n);
                                          });
  ASSERT_TRUE(input.ok()) << input.error();
  const std::vector<unsigned char> note_on{0x90, 60, 100};
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  bool got = false;
  // Sends the note again every 50 ms, about 60 times at most, so one message lost while the
  // connection settles does not fail the test.
  while (!got && Clock::now() < deadline) {
    keyboard.sendMessage(&note_on);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Taken after the sleep and released at the end of each turn, which leaves the callback time
    // to add its message.
    std::lock_guard lock(mutex);
    got = !heard.empty();
  }
  ASSERT_TRUE(got);
  // The input is still open and repeated notes may still arrive, so reading the list needs the
  // lock. It is released before the input closes, because locals are destroyed in reverse order.
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard.front(), note_on);
}

// A keyboard unplugged and plugged in again is a JACK client stopped and started under the
// same name: the input still holding the old connection hears nothing and says so.
TEST(JackSmoke, AnInputTellsAReplugFromTheSourceItConnectedTo) {
  if (!jack_tests_wanted()) GTEST_SKIP() << kJackOptIn;
  JackServer server("tembrix-replug-" + std::to_string(getpid()));
  if (!server.start()) GTEST_SKIP() << "jackd is not installed or could not start here";

  auto keyboard = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keyboard->openVirtualPort("out");
  auto input = io_driver::MidiInput::open("keys:out", 0, "tembrix", "tembrix-in",
                                          [](const unsigned char*, std::size_t) {});
  ASSERT_TRUE(input.ok()) << input.error();
  // The answer has one entry per input asked about, in the same order.
  EXPECT_EQ(io_driver::MidiInput::alive({input->get()}), std::vector<bool>{true});

  // The old client must be gone before the new one is made. Assigning over it directly would
  // construct the second "keys" while the first still held the name, and JACK does not give one
  // name to two clients.
  keyboard.reset();
  keyboard = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "keys");
  keyboard->openVirtualPort("out");
  EXPECT_EQ(io_driver::midi_sources("tembrix-probe").value_or(std::vector<std::string>{}),
            std::vector<std::string>{"keys:out"})
      << "the same name is back";
  // The name in the list is the same as before, so a check by name would say true here. The answer
  // has to come from the connection itself.
  EXPECT_EQ(io_driver::MidiInput::alive({input->get()}), std::vector<bool>{false});

  auto again = io_driver::MidiInput::open("keys:out", 0, "tembrix", "tembrix-in",
                                          [](const unsigned char*, std::size_t) {});
  ASSERT_TRUE(again.ok()) << again.error();
  // Opening by the same name again gives a working input, while the old one stays dead and does
  // not pick up the new source.
  EXPECT_EQ(io_driver::MidiInput::alive({input->get(), again->get()}), (std::vector<bool>{false, true}));
}

}  // namespace
