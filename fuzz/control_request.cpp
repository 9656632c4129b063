// The control port reads requests from any program on this computer, and browsers can reach
// it too: any bytes on a connection must be answered or dropped, never crash the program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/control/server.h"
#include "engine/control/token.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/setup/engine_setup.h"
#include "fuzz/entries.h"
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
    auto served = control::serve_with(std::make_shared<control::EngineBackend>(setup::new_engine(48000)), 0, {});
    if (!served) abort();
    Port made;
    made.server = std::move(*served);
    std::FILE* f = std::fopen(control::token_path().c_str(), "r");
    if (f == nullptr) abort();
    char text[128] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    made.token.assign(text, got);
    while (!made.token.empty() && (made.token.back() == '\n' || made.token.back() == ' ')) made.token.pop_back();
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
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(p.server->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Closing with a reset leaves no TIME_WAIT behind, so thousands of connections a second do
  // not use up the loopback's ports.
  const linger reset{1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ECONNREFUSED) abort();  // the port died
    close(sock);
    return;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(sock, SHUT_WR);
  // Read the answer until the port closes the connection or stays quiet for a while (a
  // request cut short waits for its read time-out; that is not a fault).
  char buf[4096];
  pollfd pfd{sock, POLLIN, 0};
  while (poll(&pfd, 1, 2000) > 0) {
    if (recv(sock, buf, sizeof buf, 0) <= 0) break;
  }
  close(sock);
}

}  // namespace fuzz
