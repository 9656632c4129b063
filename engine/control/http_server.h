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

#include <httplib.h>

namespace control {

class HttpServer : public httplib::Server {
 private:
  // The library's own loop over one connection's requests (keep-alive count and time-out, stop),
  // reading through the watching stream.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace control
