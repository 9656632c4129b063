#pragma once
// A private jackd for tests, on the dummy backend so no sound card is needed, under a server
// name of its own that the process's JACK clients use while it lives.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "engine/io_driver/jack_probe.h"

namespace test {

// A JACK server started by a test shares libjack's metadata store with every JACK client on
// the machine, so these tests run only when asked for.
inline constexpr const char* kJackOptIn = "set TEMBRIX_JACK_TESTS=1 to start a private jackd for this test";
inline bool jack_tests_wanted() {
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

}  // namespace test
