// A request's arguments may nest as deep as its sender likes. The port checks the depth on the
// text before anything reads it, and the check must agree with the JSON reader: a text the
// reader takes nests deeper than the limit exactly when the check says so. Then the bytes go as
// a POST /cmd body to a port whose backend prints the arguments back, as the engine does, every
// other command on the request's own thread as a command that waits runs: no body may take a
// thread's stack.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/control/backend.h"
#include "engine/control/server.h"
#include "engine/util/json_depth.h"
#include "fuzz/entries.h"
#include "fuzz/loopback.h"
#include "fuzz/sandbox.h"

namespace fuzz {

namespace {

using Json = nlohmann::json;

// Counts how deep the reader's events nest, building nothing.
struct DepthCounter : nlohmann::json_sax<Json> {
  int depth = 0;
  int deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// Prints every command's arguments back, as a command's answer that quotes them would; every
// other command waits, so it runs on its reader thread.
class EchoBackend : public control::Backend {
 public:
  commands::CmdResult command(std::string_view name, Json args) override {
    return Json{{"name", name}, {"args", std::move(args)}};
  }
  bool waits(std::string_view) override { return (asked_.fetch_add(1) & 1) != 0; }
  Json meters() override { return Json::object(); }

 private:
  std::atomic<unsigned> asked_{0};
};

struct NestingPort {
  std::unique_ptr<control::Server> server;
  std::string token;
};

NestingPort& nesting_port() {
  static NestingPort p = [] {
    use_sandbox_folders();
    auto served = control::serve_with(std::make_shared<EchoBackend>(), 0);
    if (!served) abort();
    NestingPort made;
    made.server = std::move(*served);
    made.token = read_port_token();
    return made;
  }();
  return p;
}

void post_body(const NestingPort& p, std::string_view body) {
  const std::string request = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + p.token +
                              "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + std::string(body);
  // The whole answer: a port that stops answering is a hang the fuzzer reports.
  send_to_port(p.server->port(), request, 10'000);
}

}  // namespace

void request_nesting(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool too_deep = util::json_too_deep(text) != std::string_view::npos;
  DepthCounter counter;
  // Strict: the whole text is one value, as the port reads it (the check also counts the
  // brackets of whatever follows a value, and such a text is refused anyway).
  if (Json::sax_parse(text, &counter, nlohmann::json::input_format_t::json, true) &&
      too_deep != (counter.deepest > util::k_json_max_depth))
    abort();
  post_body(nesting_port(), text);
}

}  // namespace fuzz
