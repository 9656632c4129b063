// The tembrix executable. Until the application window exists the application role runs
// headless: see app/startup.h.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so every thread inherits the mask and the stop signals
  // wait for the main thread's sigwait.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::string> args(argv + 1, argv + argc);
  app::main::Parsed parsed = app::main::parse_options(args, stderr);
  if (parsed.help) {
    std::printf("%s\n", app::main::k_usage);
    return 0;
  }
  return app::main::run(parsed.options);
}
