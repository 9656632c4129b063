// The control port reads requests from any program on this computer, and browsers can reach
// it too: any bytes on a connection must be answered or dropped, never crash the program.

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/control/server.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/setup/engine_setup.h"
#include "fuzz/entries.h"
#include "fuzz/loopback.h"
#include "fuzz/sandbox.h"

namespace fuzz {

namespace {

struct Port {
  std::unique_ptr<control::Server> server;
  std::string token;
};

Port& port() {
  static Port p = [] {
    use_sandbox_folders();
    auto served = control::serve_with(std::make_shared<control::EngineBackend>(setup::new_engine(48000)), 0);
    if (!served) abort();
    Port made;
    made.server = std::move(*served);
    made.token = read_port_token();
    return made;
  }();
  return p;
}

}  // namespace

void control_request(const std::uint8_t* data, std::size_t size) {
  Port& p = port();
  std::string request(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = request.find("TOKEN"); at != std::string::npos; at = request.find("TOKEN", at)) {
    request.replace(at, 5, p.token);
    at += p.token.size();
  }
  send_to_port(p.server->port(), request, 2000);
}

}  // namespace fuzz
