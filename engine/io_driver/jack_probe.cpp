#include "engine/io_driver/jack_probe.h"

#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace io_driver {
namespace {
void quiet(const char*) {}
// libjack's message hooks are process-wide; clients opened here must not interleave their swaps.
std::mutex hooks_mutex;
void to_stderr(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Whether a server listens on the socket: a file left behind by a server that died refuses.
bool accepts_connections(const std::filesystem::path& path) {
  sockaddr_un address{};
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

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
    if (it->is_socket(error) && accepts_connections(it->path())) return true;
  }
  return false;
}

// Runs `ask` with a probe client of the default server, never starting one; false when no
// server answers.
template <class Ask>
bool with_probe(Ask&& ask) noexcept {
  try {
    if (!server_socket_present()) return false;
  } catch (...) {
    return false;
  }
  std::lock_guard lock(hooks_mutex);
  // A refused connection is the expected answer here, not something to print.
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tembrix-probe", JackNoStartServer, &status);
  if (client != nullptr) {
    try {
      ask(client);
    } catch (...) {
    }
    jack_client_close(client);
  }
  jack_set_error_function(to_stderr);
  jack_set_info_function(to_stderr);
  return client != nullptr;
}

std::optional<std::vector<std::string>> connections_of(jack_client_t* client, const std::string& port) {
  jack_port_t* p = jack_port_by_name(client, port.c_str());
  if (p == nullptr) return std::nullopt;
  std::vector<std::string> out;
  if (const char** names = jack_port_get_all_connections(client, p); names != nullptr) {
    for (const char** n = names; *n != nullptr; ++n) out.emplace_back(*n);
    jack_free(names);
  }
  return out;
}
}  // namespace

bool jack_server_running() noexcept {
  return with_probe([](jack_client_t*) {});
}

std::optional<std::vector<std::string>> jack_connections(const std::string& port) {
  std::optional<std::vector<std::string>> out;
  with_probe([&](jack_client_t* client) { out = connections_of(client, port); });
  return out;
}

std::vector<bool> jack_connected(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<bool> out(pairs.size(), false);
  with_probe([&](jack_client_t* client) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto linked = connections_of(client, pairs[i].first);
      out[i] = linked && std::find(linked->begin(), linked->end(), pairs[i].second) != linked->end();
    }
  });
  return out;
}

struct JackWatch::State {
  jack_client_t* client = nullptr;
  std::atomic<bool> changed{true};
  std::atomic<bool> gone{false};

  // Our own clients and ports (probes, inputs) come and go at every look: they are no news.
  static bool ours(const char* name) { return name != nullptr && std::strncmp(name, "tembrix", 7) == 0; }

  static void on_client(const char* name, int, void* arg) {
    if (!ours(name)) static_cast<State*>(arg)->changed.store(true);
  }
  static void on_port(jack_port_id_t id, int, void* arg) {
    auto* self = static_cast<State*>(arg);
    const jack_port_t* port = jack_port_by_id(self->client, id);
    if (port == nullptr || !ours(jack_port_name(port))) self->changed.store(true);
  }
  static void on_shutdown(void* arg) {
    auto* self = static_cast<State*>(arg);
    self->gone.store(true);
    self->changed.store(true);
  }
};

std::unique_ptr<JackWatch> JackWatch::open() {
  try {
    if (!server_socket_present()) return nullptr;
  } catch (...) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  std::lock_guard lock(hooks_mutex);
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  state->client = jack_client_open("tembrix-probe", JackNoStartServer, &status);
  jack_set_error_function(to_stderr);
  jack_set_info_function(to_stderr);
  if (state->client == nullptr) return nullptr;
  State* raw = state.get();
  jack_set_client_registration_callback(raw->client, &State::on_client, raw);
  jack_set_port_registration_callback(raw->client, &State::on_port, raw);
  jack_on_shutdown(raw->client, &State::on_shutdown, raw);
  if (jack_activate(raw->client) != 0) {
    jack_client_close(raw->client);
    return nullptr;
  }
  return std::unique_ptr<JackWatch>(new JackWatch(std::move(state)));
}

JackWatch::JackWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

JackWatch::~JackWatch() {
  // A client whose server went away is closed all the same, which frees what libjack holds.
  jack_deactivate(state_->client);
  jack_client_close(state_->client);
}

bool JackWatch::changed() noexcept { return state_->changed.exchange(false); }

bool JackWatch::gone() const noexcept { return state_->gone.load(); }

}  // namespace io_driver
