// Installs the crash hook as the application does and then crashes on purpose.
// Usage: analytics_crash_child <settings folder> segv|terminate on|off

#include <pthread.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/analytics/client.h"
#include "engine/analytics/crash_hook.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::filesystem::path settings = argv[1];
  namespace ta = tembrix_analytics;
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
