// Installs the crash hook as the application does and then crashes on purpose.
// Usage: analytics_crash_child <settings folder> segv|terminate|overflow on|off

#include <pthread.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/analytics/client.h"
#include "engine/analytics/crash_hook.h"

namespace {

// Runs until the thread's stack is gone; `depth` keeps each frame's bytes alive.
int deeper(int depth) {
  volatile char frame[512];
  frame[depth % 512] = static_cast<char>(depth);
  if (depth < 0) return frame[0];
  return deeper(depth + 1) + frame[depth % 512];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::filesystem::path settings = argv[1];
  namespace ta = analytics;
  ta::Options options = ta::Options::make(settings / "analytics", "0.9.22");
  ta::Client& client = ta::init_global(options, std::make_shared<ta::Http>());
  ta::set_last_crash_path(settings / "last-crash.json");
  ta::install_panic_hook();
  if (std::strcmp(argv[3], "on") == 0) {
    client.hold_sending(true);  // this run sends nothing; the next start does
    client.start("crash-id");
  }
  if (std::strcmp(argv[2], "segv") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (std::strcmp(argv[2], "overflow") == 0) {
    // A thread started after the hook, as the program's are.
    std::thread t([] {
      pthread_setname_np(pthread_self(), "tembrix-ctl-7");
      return deeper(0);
    });
    t.join();
  } else {
    std::thread t([] {
      pthread_setname_np(pthread_self(), "tembrix-io");
      // Escaping the thread's function, the exception ends in std::terminate.
      throw std::runtime_error("could not open '/Users/ana/take.wav'");
    });
    t.join();
  }
  return 0;
}
