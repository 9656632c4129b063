#include "engine/io_driver/jack_probe.h"

#include <jack/jack.h>

#include <cstdio>
#include <mutex>

namespace io_driver {
namespace {
void quiet(const char*) {}
void to_stderr(const char* message) { std::fprintf(stderr, "%s\n", message); }
}  // namespace

bool jack_server_running() noexcept {
  // libjack's message hooks are process-wide; probes must not interleave their swaps.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // A refused connection is the expected answer here, not something to print.
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tembrix-probe", JackNoStartServer, &status);
  if (client != nullptr) jack_client_close(client);
  jack_set_error_function(to_stderr);
  jack_set_info_function(to_stderr);
  return client != nullptr;
}

}  // namespace io_driver
