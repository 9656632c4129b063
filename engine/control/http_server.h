#pragma once
// The HTTP server of the control port: the library's server, reading each connection through a
// stream of ours, with every request head looked at by the port before the library sees it.
//
// Connections are not held by reader threads while they are idle or their request head is
// still arriving: one waiting thread watches them all and reads each head as it comes in. Bytes
// that cannot begin an HTTP/1.x request (an unknown protocol, an HTTP/0.9 line, random bytes,
// a bare line feed) are answered 400 at once. A whole head goes to the port's screen, which may
// refuse it: the refusal is sent, the rest of the request is read and thrown away, and the
// connection closes, so nothing the refused request carried is taken for a next request. A head
// the screen lets through goes to a reader, and its connection counts as authorised from then on.
//
// A request has one deadline (the read time-out) for its head and body together, an idle
// connection is closed after the keep-alive time-out, and one client may hold only so many
// connections; when a client is at its limit, a new connection makes room by closing that
// client's refused, then idle and then half-sent connections that never passed the screen,
// oldest first. So slow or idle connections, however many and from whatever local program,
// leave room and readers for the requests that are ready. Only the control port's sources
// include this header (it includes the HTTP library's).

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace control {

class ConnectionHub;

// A whole request head as its bytes stand: the request line's three parts and each header
// line's name and value (the white space around the value removed, nothing else changed).
struct RequestHead {
  struct Field {
    std::string_view name;
    std::string_view value;
  };
  std::string_view method;
  std::string_view target;
  std::vector<Field> fields;

  // The value of the first header of that name (ASCII case ignored).
  std::optional<std::string_view> first(std::string_view name) const;
  bool has(std::string_view name) const { return first(name).has_value(); }
};

// What the screen answers a head it refuses: the status and the JSON text of the answer.
struct Refusal {
  int status = 0;
  std::string body;
};

// Looks at every request head once it is whole, on the waiting thread; nullopt lets it through.
using Screen = std::function<std::optional<Refusal>(const RequestHead&)>;

// Reads a request head as its bytes arrive, one call per arrival, each with all the bytes
// since the request began; only the new ones are looked at.
class HeadReader {
 public:
  enum class State { partial, whole, bad };

  // Heads longer than this are refused.
  static constexpr std::size_t k_max_head = 64 * 1024;

  State read(std::string_view bytes);
  // Once whole: the head (views into `bytes`) and its length, blank line included.
  RequestHead head(std::string_view bytes) const;
  std::size_t length() const { return at_; }

 private:
  enum class Step { method, target, version, line_feed, line_start, name, value, end_feed, done, bad };
  struct Span {
    std::size_t name, colon, value_end;
  };

  Step step_ = Step::method;
  std::size_t at_ = 0;     // bytes looked at
  std::size_t count_ = 0;  // bytes of the current part of the request line
  std::size_t method_end_ = 0, target_begin_ = 0, target_end_ = 0;
  std::vector<Span> spans_;
};

class HttpServer : public httplib::Server {
 public:
  HttpServer();
  ~HttpServer() override;

  // After binding and setting the time-outs, before listening: a listen queue long enough for
  // bursts of connections, and the waiting and reader threads, with the screen every request
  // head passes and the answer to bytes that are no request. False when the queue cannot be
  // set (the system's text is in errno).
  bool open_connections(Screen screen, Refusal malformed);
  // After the listener has stopped: closes every connection once the requests being answered
  // are done, and joins the threads. Harmless when never opened or already closed.
  void close_connections();

 private:
  // Called by the listener for each accepted connection: hands it to the waiting thread.
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<ConnectionHub> hub_;
};

}  // namespace control
