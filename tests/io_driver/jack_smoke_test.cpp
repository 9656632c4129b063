// Opens a real JACK server's device through the driver layer. Runs only where jackd is
// installed; the server uses the dummy backend, so no sound card is needed.

#include <RtMidi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io_driver/driver.h"
#include "engine/io_driver/jack_probe.h"
#include "engine/io_driver/midi.h"
#include "engine/io_driver/output_stream.h"
#include "tests/io_driver/test_cells.h"

namespace {

// A JACK server started by a test shares libjack's metadata store with every JACK client on
// the machine, so these tests run only when asked for.
constexpr const char* kJackOptIn = "set TEMBRIX_JACK_TESTS=1 to start a private jackd for this test";
bool jack_tests_wanted() {
  const char* wanted = std::getenv("TEMBRIX_JACK_TESTS");
  return wanted != nullptr && std::string_view(wanted) == "1";
}

using Clock = std::chrono::steady_clock;

// A jackd of our own under a unique server name; stopped however the test ends.
class JackServer {
 public:
  explicit JackServer(std::string name) : name_(std::move(name)) {
    const char* old = std::getenv("JACK_DEFAULT_SERVER");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  }

  ~JackServer() {
    stop();
    if (had_old_)
      setenv("JACK_DEFAULT_SERVER", old_.c_str(), 1);
    else
      unsetenv("JACK_DEFAULT_SERVER");
  }

  bool start() {
    std::string path;
    for (const char* p : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
      if (access(p, X_OK) == 0) path = p;
    if (path.empty()) return false;
    // "-r" before the backend turns realtime scheduling off; after it, it is the rate.
    const char* argv[] = {path.c_str(), "-n",    name_.c_str(), "-r",  "-d",   "dummy",
                          "-r",         "48000", "-p",          "256", nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to exec. The server dies with the test
      // process even if the test itself crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execv(path.c_str(), const_cast<char**>(argv));
      _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (io_driver::jack_server_running()) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it gave up
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  std::string name_;
  std::string old_;
  bool had_old_ = false;
  pid_t pid_ = -1;
};

class Tone final : public io_driver::OutputHandler {
 public:
  explicit Tone(std::atomic<std::size_t>* calls) : calls_(calls) {}
  void fill(float* buffer, std::size_t samples) noexcept override {
    calls_->fetch_add(1);
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = 0.0f;
  }

 private:
  std::atomic<std::size_t>* calls_;
};

TEST(JackSmoke, PlaysHalfASecondThroughAServerOfItsOwn) {
  if (!jack_tests_wanted()) GTEST_SKIP() << kJackOptIn;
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

  auto cells = std::make_shared<test::Cells>();
  std::atomic<std::size_t> calls{0};
  auto stream = io_driver::build_output(*out, io_driver::StreamConfig{2, 48000, 256}, config->format,
                                        std::make_unique<Tone>(&calls), test::cells(cells));
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE((*stream)->play().ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE((*stream)->pause().ok());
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
  keyboard.openVirtualPort("out");
  std::string source;
  for (const auto& name : io_driver::midi_sources("tembrix-probe").value_or(std::vector<std::string>{}))
    if (name.find("keys") != std::string::npos) source = name;
  ASSERT_FALSE(source.empty()) << "the source is listed";

  std::mutex mutex;
  std::vector<std::vector<unsigned char>> heard;
  auto input = io_driver::MidiInput::open(source, 0, "tembrix", "tembrix-in",
                                          [&](const unsigned char* bytes, std::size_t n) {
                                            std::lock_guard lock(mutex);
                                            heard.emplace_back(bytes, bytes + n);
                                          });
  ASSERT_TRUE(input.ok()) << input.error();
  const std::vector<unsigned char> note_on{0x90, 60, 100};
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  bool got = false;
  while (!got && Clock::now() < deadline) {
    keyboard.sendMessage(&note_on);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mutex);
    got = !heard.empty();
  }
  ASSERT_TRUE(got);
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard.front(), note_on);
}

}  // namespace
