#include "engine/io_driver/jack_probe.h"

#include <jack/jack.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <mutex>

namespace io_driver {
namespace {
void quiet(const char*) {}
void to_stderr(const char* message) { std::fprintf(stderr, "%s\n", message); }

// A JACK server of this user keeps a socket named jack_<server>_<uid>_<n> in /dev/shm. Without
// one there is nothing to ask, and libjack is not touched at all: opening a client also opens
// libjack's shared metadata store, which a process killed at the wrong moment can leave locked.
bool server_socket_present() {
  const std::string tail = "_" + std::to_string(getuid()) + "_0";
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/shm", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("jack_", 0) != 0 || name.size() < tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    if (it->is_socket(error)) return true;
  }
  return false;
}
}  // namespace

bool jack_server_running() noexcept {
  try {
    if (!server_socket_present()) return false;
  } catch (...) {
    return false;
  }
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
