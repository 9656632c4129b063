#pragma once
// A virtual X display of the test's own: Xvfb on a display number it picks itself (so tests
// started at once never share or fight over one), stopped when the object goes. `start` points
// DISPLAY at it for helpers started later; `open` only gives its name, for a shell command.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace test_support {

class Xvfb {
 public:
  // False when Xvfb is not installed or did not start within 10 s.
  bool start(const char* screen = "1280x800x24") {
    if (!open(screen)) return false;
    ::setenv("DISPLAY", name_.c_str(), 1);
    return true;
  }
  // Starts the display without touching the environment; its name (":<n>") is `name()`.
  bool open(const char* screen = "1280x800x24") {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // It ends with the test even when the test dies, and keeps none of its output pipes
      // (a test runner waits for those to close). Without -noreset the server resets each time
      // its last client leaves, and a run connecting during the reset finds no display.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  const std::string& name() const { return name_; }

  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace test_support
