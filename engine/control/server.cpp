#include "engine/control/server.h"

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/catalog/command_spec.h"
#include "engine/control/backend.h"
#include "engine/control/http_server.h"
#include "engine/control/token.h"
#include "engine/platform/private_file.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"
#include "engine/util/text_place.h"

namespace control {

namespace {

using Json = nlohmann::json;

// An idle connection, new or kept alive, is closed after this long.
constexpr time_t k_keep_alive_s = 2;

// Named from the starting side, so the name is in place when the start returns.
void name_thread(std::thread& thread, const char* name) { pthread_setname_np(thread.native_handle(), name); }

Json error_body(std::string message) { return Json{{"ok", false}, {"error", std::move(message)}}; }

// The answer to bytes that are no request, and to a request the HTTP library cannot read.
constexpr const char* k_bad_request = "bad request";

// The methods the HTTP library routes to handlers; it answers the others (TRACE and CONNECT
// too) as bad requests, where the port answers a well-formed request with another method as it
// answers another path.
bool routed_method(std::string_view method) {
  for (const std::string_view known : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"})
    if (method == known) return true;
  return false;
}

// Takes the body over rather than copying it, as the server's own setter would.
void send(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.body = std::move(body);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "application/json");
}

void answer(httplib::Response& res, int status, const Json& body) {
  // Texts that are not UTF-8 (a file name from the disk, say) are replaced, never thrown over.
  send(res, status, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The JSON reader's message without its internal error code.
std::string parse_reason(const Json::parse_error& e) {
  std::string what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (const std::size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

// The library's tree builder, noting where reading stopped: a number beyond the range of a
// double fails without a position of its own.
class PlacedParser : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    stopped_at = position;
    return json_sax_dom_parser::parse_error(position, token, ex);
  }
  std::size_t stopped_at = 0;
};

// Runs jobs one after another on the thread "tembrix-control", in the order they are handed in.
class ControlThread {
 public:
  ControlThread() : thread_([this] { loop(); }) { name_thread(thread_, "tembrix-control"); }
  ~ControlThread() { stop(); }
  ControlThread(const ControlThread&) = delete;
  ControlThread& operator=(const ControlThread&) = delete;

  // Runs the job on the control thread and waits for it; its exception comes back here. False
  // when the thread has been stopped.
  bool run(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    done.get();
    return true;
  }

  // Jobs already handed in still run; later ones are refused.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// A command as the body of POST /cmd names it.
struct Call {
  std::string name;
  Json args;  // null when the body has no "args"
};

}  // namespace

// The unity build includes this source into another, and GCC takes an included file for a
// header: this file's own internal types as fields of its Impl then draw -Wsubobject-linkage,
// a warning meant for types that headers share between sources.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct Server::Impl {
  std::shared_ptr<Backend> engine;
  std::string token;
  std::chrono::milliseconds io_timeout = k_io_timeout;
  HttpServer http;
  std::uint16_t port = 0;
  std::unique_ptr<ControlThread> control;
  std::thread listener;
  std::atomic<bool> listener_done{false};
  std::once_flag stopped;

  void install_handlers();
  // Waiting thread: every request head, once whole and before anything else reads it.
  std::optional<Refusal> screen(const RequestHead& head) const;
  // Reader threads: routes a complete request, reads a command's body, and hands the request
  // to the control thread (a command that waits runs here) and waits for its answer.
  void hand_over(const httplib::Request& req, std::string body, httplib::Response& res);
  // The command a body names, or none with the answer to a body that is no JSON written.
  static std::optional<Call> read_call(const std::string& text, httplib::Response& res);
  // Control thread, from here on (a command that waits: its reader thread).
  void run_command(Call call, httplib::Response& res);
  Json catalog_json();
  void stop();
};
#pragma GCC diagnostic pop

void Server::Impl::install_handlers() {
  const auto ms = std::max<std::chrono::milliseconds::rep>(io_timeout.count(), 1);
  const auto seconds = static_cast<time_t>(ms / 1000);
  const auto micros = static_cast<time_t>(ms % 1000 * 1000);
  http.set_read_timeout(seconds, micros);
  http.set_write_timeout(seconds, micros);
  http.set_keep_alive_timeout(k_keep_alive_s);
  http.set_payload_max_length(k_max_body);
  // The server's own default lets a second process bind the same port (SO_REUSEPORT) and take
  // half of the connections, tokens and all. Address reuse alone only skips the wait after a
  // previous run's connections, and a port in use still fails to bind.
  http.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // An answer goes out in more than one write; without this each round trip waits for the
  // client's delayed acknowledgement (some 40 ms).
  http.set_tcp_nodelay(true);

  const auto without_body = [this](const httplib::Request& req, httplib::Response& res) {
    hand_over(req, std::string(), res);
  };
  // Bodies are read here rather than by the server, which would cap a body sent as a form (the
  // curl tool's default type) at 8 KiB and parse it as one.
  const auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& read) {
    std::string body;
    // A request without either header has no body (HTTP/1.1). The server would instead read
    // until the client closes, which a waiting client never does, and refuse the request at its
    // time-out.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      return hand_over(req, std::move(body), res);
    }
    const bool complete = read([&body](const char* data, std::size_t size) {
      body.append(data, size);
      return true;
    });
    if (!complete) {
      // The reader sets 413 for a body over the limit. A body cut short by a stalled or lost
      // client is refused rather than run in part. The rest of the body may be unread.
      if (res.status < 400) res.status = 400;
      res.set_header("Connection", "close");
      return;
    }
    hand_over(req, std::move(body), res);
  };
  // Every path of every method the server knows goes to one router, which matches the whole
  // request target itself (a query string or a trailing slash makes another path).
  const std::string any = "[\\s\\S]*";
  http.Get(any, without_body);
  http.Options(any, without_body);
  http.Post(any, with_body);
  http.Put(any, with_body);
  http.Patch(any, with_body);
  http.Delete(any, with_body);

  // Answers the server gives on its own (a body over the limit, an unknown method) in the same
  // JSON form as ours.
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
          case 404:
            answer(res, 404, error_body("not found"));
            break;
          case 413:
            answer(res, 413, error_body("request body is larger than 64 MiB"));
            break;
          case 500:
            answer(res, 500, error_body("internal error"));
            break;
          default:
            answer(res, res.status, error_body(k_bad_request));
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
}

namespace {

// "127.0.0.1", "[::1]" or "localhost" (letter case ignored), alone or with ":<port>".
bool loopback_host(std::string_view host, std::uint16_t port) {
  if (const std::string at_port = ":" + std::to_string(port); host.ends_with(at_port))
    host.remove_suffix(at_port.size());
  return host == "127.0.0.1" || host == "[::1]" || util::ascii_equal_ci(host, "localhost");
}

}  // namespace

std::optional<Refusal> Server::Impl::screen(const RequestHead& head) const {
  const auto refusal = [](int status, const char* message) {
    return Refusal{status, error_body(message).dump()};
  };
  // A browser page may reach the loopback address; the headers browsers add give it away,
  // whatever their value (an empty one included).
  if (head.has("Origin") || head.has("Sec-Fetch-Site"))
    return refusal(403, "the control port does not accept requests from web pages");
  // A page of another name that resolves to the loopback address (DNS rebinding) sends its
  // own name: only the loopback address or localhost (with this port's number) is answered.
  if (const std::optional<std::string_view> host = head.first("Host"); host && !loopback_host(*host, port))
    return refusal(403, "the control port only answers requests addressed to 127.0.0.1 or localhost");
  // Two lengths make two readings of where the body ends (the rest taken for another request).
  std::optional<std::string_view> length;
  for (const RequestHead::Field& f : head.fields) {
    if (!util::ascii_equal_ci(f.name, "Content-Length")) continue;
    if (length && *length != f.value)
      return refusal(400, "the request has two different Content-Length headers");
    length = f.value;
  }
  // The header's bytes as sent: nothing decoded, nothing cut at a zero byte.
  const std::optional<std::string_view> authorization = head.first("Authorization");
  if (!authorization || !bearer_matches(*authorization, token))
    return refusal(401, "missing or wrong control token");
  if (!routed_method(head.method)) return refusal(404, "not found");
  return std::nullopt;
}

void Server::Impl::hand_over(const httplib::Request& req, std::string body, httplib::Response& res) {
  const auto on_control = [&](const std::function<void()>& job) {
    if (!control->run(job)) answer(res, 503, error_body("the control port is stopping"));
  };
  if (req.method == "POST" && req.target == "/cmd") {
    // Refused before anything reads it: copying or printing a value recurses once per level.
    if (util::json_too_deep(body) != std::string_view::npos)
      return answer(res, 400, error_body("bad json: " + util::json_depth_error()));
    std::optional<Call> call = read_call(body, res);
    if (!call) return;
    // A command that waits may wait minutes for the window (a studio tool), so it runs here on
    // this connection's reader thread: the control thread, and every other request, go on
    // meanwhile.
    if (engine->waits(call->name)) return run_command(std::move(*call), res);
    return on_control([&] { run_command(std::move(*call), res); });
  }
  if (req.method == "GET" && req.target == "/commands")
    return on_control([&] { answer(res, 200, catalog_json()); });
  if (req.method == "GET" && req.target == "/meters")
    return on_control([&] { answer(res, 200, engine->meters()); });
  answer(res, 404, error_body("not found"));
}

std::optional<Call> Server::Impl::read_call(const std::string& text, httplib::Response& res) {
  Json body;
  PlacedParser parser(body);
  try {
    Json::sax_parse(text, &parser);
  } catch (const Json::parse_error& e) {
    answer(res, 400, error_body("bad json: " + parse_reason(e)));
    return std::nullopt;
  } catch (const Json::out_of_range&) {
    // The library's only range failure while reading is a number overflow.
    answer(res, 400, error_body("bad json: number out of range" + util::text_place(text, parser.stopped_at)));
    return std::nullopt;
  }
  Call call;
  if (body.is_object()) {
    if (auto it = body.find("name"); it != body.end() && it->is_string()) call.name = it->get<std::string>();
    if (auto it = body.find("args"); it != body.end()) call.args = std::move(*it);
  }
  return call;
}

void Server::Impl::run_command(Call call, httplib::Response& res) {
  util::Result<std::string> result = engine->command_text(call.name, std::move(call.args));
  if (!result.ok()) return answer(res, 200, error_body(result.error()));
  // The result is spliced into the answer as written: a large answer (a whole project) is
  // neither parsed back nor copied. "ok" sorts before "result".
  std::string& out = result.value();
  constexpr std::string_view k_head = R"({"ok":true,"result":)";
  out.insert(0, k_head);
  out.push_back('}');
  send(res, 200, std::move(out));
}

Json Server::Impl::catalog_json() {
  Json out = Json::array();
  for (const commands::CmdSpec& spec : engine->catalog()) out.push_back(commands::spec_json(spec));
  return out;
}

void Server::Impl::stop() {
  std::call_once(stopped, [this] {
    if (listener.joinable()) {
      // The listener marks itself running as its first step; wait for that, or for its end,
      // before asking it to stop, so the request cannot be missed.
      while (!http.is_running() && !listener_done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (http.is_running()) http.stop();
      listener.join();
    }
    // Waits for the readers, which may still hand requests to the control thread.
    http.close_connections();
    if (control) control->stop();
  });
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() { stop(); }
std::uint16_t Server::port() const { return impl_->port; }
void Server::stop() { impl_->stop(); }

util::Result<std::unique_ptr<Server>> serve_with(std::shared_ptr<Backend> engine, std::uint16_t port,
                                                 std::chrono::milliseconds io_timeout) {
  auto impl = std::make_unique<Server::Impl>();
  impl->io_timeout = io_timeout;
  impl->engine = std::move(engine);

  util::Result<std::string> token = make_token();
  if (!token.ok()) return util::fail(token.error());
  impl->token = std::move(token.value());
  impl->install_handlers();

  // Bound before the token file is written: a second instance that cannot have the port must
  // leave the running one's token in place.
  errno = 0;
  const int bound = port == 0 ? impl->http.bind_to_any_port("127.0.0.1")
                              : (impl->http.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "cannot listen";
    return util::fail("control port " + std::to_string(port) + ": " + reason);
  }
  impl->port = static_cast<std::uint16_t>(bound);
  Server::Impl* raw = impl.get();
  const auto screen = [raw](const RequestHead& head) { return raw->screen(head); };
  if (!impl->http.open_connections(screen, Refusal{400, error_body(k_bad_request).dump()})) {
    return util::fail("control port " + std::to_string(port) + ": " + std::strerror(errno));
  }

  // The threads start before the token is written, since a bound socket is only closed by
  // stopping a listening server; until the file exists nobody knows the token anyway.
  try {
    impl->control = std::make_unique<ControlThread>();
    impl->listener = std::thread([raw] {
      // Named before the server starts its reader threads, which take the name over.
      pthread_setname_np(pthread_self(), "tembrix-ctl-net");
      raw->http.listen_after_bind();
      raw->listener_done = true;
    });
  } catch (const std::system_error& e) {
    impl->stop();
    return util::fail(e.code().message());
  }
  auto server = std::make_unique<Server>(std::move(impl));

  const std::filesystem::path path = token_path();
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return util::fail(error.message());  // `server` stops as it goes
  if (util::Status written = platform::write_private(path, raw->token); !written.ok()) {
    return util::fail(written.error());
  }
  return server;
}

}  // namespace control
