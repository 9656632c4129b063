#include "fuzz/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/control/token.h"

namespace fuzz {

std::string read_port_token() {
  std::FILE* f = std::fopen(control::token_path().c_str(), "r");
  if (f == nullptr) abort();
  char text[128] = {};
  std::string token(text, std::fread(text, 1, sizeof text - 1, f));
  std::fclose(f);
  while (!token.empty() && (token.back() == '\n' || token.back() == ' ')) token.pop_back();
  return token;
}

void send_to_port(std::uint16_t port, std::string_view bytes, int quiet_ms) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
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
  while (sent < bytes.size()) {
    const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(sock, SHUT_WR);
  // A request cut short waits for its read time-out; that is not a fault.
  char buf[4096];
  pollfd pfd{sock, POLLIN, 0};
  while (poll(&pfd, 1, quiet_ms) > 0) {
    if (recv(sock, buf, sizeof buf, 0) <= 0) break;
  }
  close(sock);
}

}  // namespace fuzz
