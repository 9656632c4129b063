#pragma once
// The program's one HTTP client. Getting a remote resource: http and https through libcurl
// (redirects only to http or https, 10 s to connect, 600 s for the whole body), and file://
// addresses read from the disk (local tests and offline mirrors). Into memory for small
// resources (indexes, catalogues), or streamed into a file for archives, so one large or
// hostile download cannot exhaust memory. And the SHA-256 digest that downloads are checked
// with. No shared state: any thread, any number at once; blocks until done.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace net {

// Bytes received so far and the announced total (0 when unknown); on the downloading thread.
using ProgressFn = std::function<void(uint64_t received, uint64_t total)>;

inline constexpr uint64_t k_fetch_limit = 4ull << 30;  // 4 GiB

// Sets up libcurl and OpenSSL once for the process. Code that hands downloads to a detached
// thread calls it on its own thread first: set up lazily on the detached thread, it could run
// while the process exits and the TLS library tears itself down (a crash at exit). OpenSSL is
// told to leave its exit-time clean-up out, for the same threads. Any thread.
void prepare_http();

// The whole resource in memory, refused past `max_bytes`. Errors: "not a URL: <address>",
// "cannot read <path>: <reason>", "download failed (<address>): <reason>", "download
// interrupted: <reason>".
util::Result<std::string> fetch(const std::string& url, const ProgressFn& progress = {},
                                uint64_t max_bytes = k_fetch_limit);

// The resource written to `file` (created or replaced), refused past `max_bytes` with
// "download interrupted: larger than <n> MiB"; on any failure the file is removed. Returns
// the number of bytes written. The same errors as fetch, and "cannot write <path>: <reason>".
util::Result<uint64_t> fetch_to_file(const std::string& url, const std::filesystem::path& file,
                                     const ProgressFn& progress = {}, uint64_t max_bytes = k_fetch_limit);

// One exchange with a web service: any method, the headers sent in the given order, error
// statuses returned as replies. No redirects are followed.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body streamed from a source in place of `body`: called for up to `room` bytes at a time,
  // it gives how many it wrote into `into`, 0 at the end, or none to abandon the exchange.
  std::function<std::optional<size_t>(char* into, size_t room)> body_source;
  uint64_t body_source_size = 0;
  // The reply's body handed over chunk by chunk in place of `HttpReply::body` (downloads
  // straight to the disk); told the status; answering false abandons the exchange.
  std::function<bool(uint16_t status, std::string_view chunk)> body_sink;
  std::chrono::milliseconds timeout{20000};      // the whole exchange, connecting included; 0: none
  std::chrono::milliseconds connect_timeout{0};  // 0: the client's default
  // With no whole-exchange limit: the longest the exchange may go without a byte moving.
  std::chrono::seconds stall_timeout{0};
  uint64_t max_body = 10ull << 20;
  // Refuse any address but https, redirects included.
  bool https_only = false;
};

struct HttpReply {
  uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  // Empty when the body could not be read whole (over `max_body`, cut off): `body_whole` false.
  std::string body;
  bool body_whole = true;
  bool body_over_limit = false;  // not whole because it was longer than `max_body`
  // The first header of that (lower-case) name, its value trimmed.
  std::optional<std::string> header(std::string_view name) const;
};

// No reply at all (name lookup, connection, TLS, time limit): the HTTP client's own text.
util::Result<HttpReply> exchange(const HttpRequest& request);

// A SHA-256 digest fed piece by piece (a download hashed while it is written).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; once, after the last update.
  std::string hex();

 private:
  void* ctx_;
};

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The digest of a file's content; "cannot read <path>: <reason>" when it cannot be read.
// `on_block`, when given, is told the size of each block once hashed and may stop the
// reading by answering false ("stopped").
util::Result<std::string> sha256_file(const std::filesystem::path& file,
                                      const std::function<bool(size_t)>& on_block = {});

// The decimal value of a content-length header: visible ASCII or tabs, an optional "+",
// digits only, no overflow; else 0.
uint64_t content_length(std::string_view value);

}  // namespace net
