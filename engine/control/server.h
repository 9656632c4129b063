#pragma once
// The local control port: HTTP on 127.0.0.1 that lets programs on this computer list the
// commands (GET /commands), read the meters (GET /meters) and run any command (POST /cmd) with
// the token of the control-token file. Requests that come from web pages are refused.
//
// Threads: the HTTP server reads requests on threads of its own and hands each complete
// request to the one thread "tembrix-control", which answers them one at a time; commands from
// the port therefore run strictly one after another.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/util/result.h"

namespace control {

class Backend;

// The port the application listens on.
inline constexpr std::uint16_t k_default_port = 8788;

// A request's head and body together must be in within this time, or its connection is
// refused and closed; a client that stops reading its answer holds a reader thread at most this
// long per write. The control thread is never held by a slow client.
inline constexpr std::chrono::milliseconds k_io_timeout{5000};

// Largest request body read; a larger one is refused.
inline constexpr std::size_t k_max_body = 64u * 1024u * 1024u;

// A running control port. Destroying it stops it: no new requests are taken, the one being
// answered finishes, and its threads are joined. Any thread may stop it, except the control
// thread itself.
class Server {
 public:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port it listens on (the one chosen by the system when started with port 0).
  std::uint16_t port() const;
  void stop();

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the port: a new token, the socket bound to 127.0.0.1:<port> (0 picks a free port),
// the token written to control_token's file, then the threads. Errors: "no random source: ...",
// "control port <port>: <reason>", or the system's text for the token file or a thread.
// `io_timeout` is the time a request has to arrive (see k_io_timeout).
util::Result<std::unique_ptr<Server>> serve_with(std::shared_ptr<Backend> engine, std::uint16_t port,
                                                 std::chrono::milliseconds io_timeout = k_io_timeout);

}  // namespace control
