#pragma once
// The HTTP server of the control port: the library's server, reading each connection through a
// stream of ours that watches the request heads as they arrive.
//
// The HTTP library drops a header line whose value is empty before any handler sees the
// request, so "Origin:" with nothing after it would pass for a request without an Origin. This
// server notes the names of the header lines it reads and puts a dropped Origin or
// Sec-Fetch-Site back (with its empty value) before the handlers run, so the web-page check
// sees every such header, whatever its value. Only the control port's sources include this
// header (it includes the HTTP library's).
//
// Connections are not held by reader threads while they are idle or their request head is
// still arriving: one waiting thread watches them all and hands a connection to a reader once
// its head is complete. A request has one deadline (the read time-out) for its head and body
// together, an idle connection is closed after the keep-alive time-out, and one client may
// hold only so many connections; so slow or idle connections, however many, leave the readers
// free for the requests that are ready.

#include <httplib.h>

#include <memory>

namespace control {

class ConnectionHub;

class HttpServer : public httplib::Server {
 public:
  HttpServer();
  ~HttpServer() override;

  // After binding and setting the time-outs, before listening: a listen queue long enough for
  // bursts of connections, and the waiting and reader threads. False when the queue cannot be
  // set (the system's text is in errno).
  bool open_connections();
  // After the listener has stopped: closes every connection once the requests being answered
  // are done, and joins the threads. Harmless when never opened or already closed.
  void close_connections();

 private:
  // Called by the listener for each accepted connection: hands it to the waiting thread.
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<ConnectionHub> hub_;
};

}  // namespace control
