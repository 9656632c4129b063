#pragma once
// The fuzzers' side of a control port on the loopback address.

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// The token a port just started wrote to its file.
std::string read_port_token();

// Sends the bytes on a new connection to 127.0.0.1:<port>, ends the sending side and reads the
// answer until the port closes the connection or stays quiet for `quiet_ms`. Aborts when the
// port no longer accepts connections (it died).
void send_to_port(std::uint16_t port, std::string_view bytes, int quiet_ms);

}  // namespace fuzz
