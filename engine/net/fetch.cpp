/*
 * Moves bytes between addresses, memory and disk through libcurl callbacks. Downloads (fetch,
 * fetch_to_file) pick a scheme, then either http or read_local pushes chunks through on_body into
 * a Sink, which holds the destination, the cap and the reasons for stopping early. Web service
 * calls (exchange) use their own callbacks and sink, and hand error statuses back as replies. The
 * callbacks can only tell curl to stop, so they leave flags that are read once the transfer
 * returns. State lives on the calling stack, apart from the one-time library set-up that must
 * precede any curl handle.
 */
#include "engine/net/fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/regular_file.h"
#include "engine/util/ascii.h"
#include "engine/util/background.h"

namespace net {

void prepare_http() {
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenSSL comes first: its first initialisation settles whether an exit handler is registered,
    // and curl's own set-up may initialise it. call_once also makes threads that arrive meanwhile
    // wait until both are ready.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

namespace {

void curl_once() { prepare_http(); }

// Where the body goes: a string or a file, with the running count and the cap.
struct Sink {
  // One of `text` and `file` must be set: on_body writes to `file` whenever `text` is null.
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  uint64_t received = 0;
  uint64_t total = 0;
  uint64_t max = k_fetch_limit;
  // `over` and `write_failed` record why on_body returned a short count. Curl reports both as the
  // same write error, so callers need the flags to word the message.
  bool over = false;
  bool write_failed = false;
  const ProgressFn* progress = nullptr;
};

// Runs once per header line. The line is not null-terminated, hence the explicit length. A
// redirect that announces 154 bytes followed by a final reply without a length leaves `total` at
// 0, meaning unknown.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line: only the last one's
  // length is the body's.
  if (line.starts_with("HTTP/")) sink->total = 0;
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    const std::string name = util::ascii_lower(line.substr(0, colon));
    if (name == "content-length") {
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
      sink->total = content_length(v);
      // Room for the announced body, never more than the cap: a size is a claim, not a promise.
      if (sink->text != nullptr && sink->total > 0) sink->text->reserve(std::min(sink->total, sink->max));
    }
  }
  // Curl takes any other count as a failure and ends the transfer, so ignored lines also report
  // their full size.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before anything is written, so a chunk that would cross the cap is dropped whole. With
  // a cap of 100 and 90 received, a chunk of 10 fits and one of 11 ends the transfer.
  if (sink->received + n > sink->max) {
    sink->over = true;
    return 0;  // ends the transfer
  }
  if (sink->text != nullptr) {
    sink->text->append(data, n);
  } else if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->write_failed = true;
    return 0;
  }
  sink->received += n;
  // The second test covers an empty function, which is what callers without a progress report pass
  // by default; calling it would throw.
  if (sink->progress != nullptr && *sink->progress) (*sink->progress)(sink->received, sink->total);
  return n;
}

// Curl asks this about once a second, and at every chunk: a transfer ends with its process.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return util::background::stopping() ? 1 : 0;
}

using CurlData = size_t (*)(char*, size_t, size_t, void*);

// Where a transfer's headers and body go, and what every transfer of the program shares:
// it ends with the process, names its failures into `error`, and says who is asking.
void receive_with(CURL* c, CurlData header, CurlData body, void* sink, char* error) {
  // Header and body callbacks get the same `sink` pointer, so both must cast it to the same type.
  // Curl keeps the pointers it is given, so `sink` and `error` must outlive the transfer.
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, sink);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  // Curl calls the progress function only when its progress meter is not switched off, and it is
  // off by default. Without this line a transfer would not notice that the process is stopping.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Tembrix");
  // The trust store OpenSSL's own tools honour: a private certificate authority (a company
  // proxy, a test server's self-signed certificate) is trusted the same way here.
  if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0')
    curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
}

// Rounds up to whole MiB, so a small cap never reads as 0: 1 byte gives 1, exactly 1 MiB gives 1,
// and 1.5 MiB gives 2.
std::string over_cap(uint64_t max) {
  return fmt::format("download interrupted: larger than {} MiB", (max + (1 << 20) - 1) >> 20);
}

util::Status http(const std::string& url, Sink& sink) {
  curl_once();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return util::fail("download failed (" + url + "): the HTTP client could not start");
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have their own protocol list, so a server cannot point the download at a local file
  // or another protocol curl knows.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
  // Keeps curl from using signals for its timeouts; signals act on the whole process, and
  // transfers may run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);  // 4xx and 5xx are failures, named by code
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  // Refuses a body whose announced length is already past the cap before it is received. on_body
  // still counts, since a length may be absent or wrong.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.max));
  receive_with(c, &on_header, &on_body, &sink, error);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  // The order of these tests matters: on_progress is the callback that causes this code, and a
  // body stopped by the cap arrives as a plain write error, which the general message below would
  // otherwise report.
  if (rc == CURLE_ABORTED_BY_CALLBACK) return util::fail("download stopped: the program is ending");
  if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) return util::fail(over_cap(sink.max));
  // The error buffer holds the more specific text but may stay empty, in which case curl's fixed
  // text for the code stands in.
  const std::string reason = error[0] != 0 ? std::string(error) : std::string(curl_easy_strerror(rc));
  // Failures once the body has begun are interruptions; before it, the download failed.
  if (sink.received > 0 &&
      (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE))
    return util::fail("download interrupted: " + reason);
  return util::fail("download failed (" + url + "): " + reason);
}

enum class Scheme { bad, file, http };

Scheme scheme_of(const std::string& url) {
  if (url.size() < 7) return Scheme::bad;
  if (url.starts_with("file://")) return Scheme::file;
  if (url.starts_with("https://") || url.starts_with("http://")) return Scheme::http;
  return Scheme::bad;
}

// Copies a local file through the sink in 64 KiB chunks.
util::Status read_local(const std::string& path, Sink& sink) {
  // Checked before opening, so a path that is refused here is never opened.
  if (util::Status readable = platform::regular_file(path); !readable.ok())
    return util::fail(fmt::format("cannot read {}: {}", path, readable.error()));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) return util::fail(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
  std::vector<char> buf(65536);
  // An empty function that on_body tests and skips. It lives on this stack, so `sink.progress` is
  // put back on the way out of the loop, before the pointer could dangle.
  ProgressFn quiet;
  const ProgressFn* progress = sink.progress;
  sink.progress = &quiet;  // a local file reports once, at the end
  for (;;) {
    if (util::background::stopping()) {
      sink.progress = progress;
      return util::fail("download stopped: the program is ending");
    }
    const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    // A short count from on_body means the cap or a failed write; the flags tell which after the
    // loop.
    if (n > 0 && on_body(buf.data(), 1, n, &sink) != n) break;
    // A short read means the end or an error, told apart by ferror below. A file of 100000 bytes
    // gives 65536 and then 34464, while one of exactly 65536 needs a second read that returns 0.
    if (n < buf.size()) break;
  }
  sink.progress = progress;
  if (sink.over) return util::fail(over_cap(sink.max));
  if (sink.write_failed) return util::fail("download interrupted: the file could not be written");
  if (std::ferror(in.get())) return util::fail(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
  if (progress != nullptr && *progress) (*progress)(sink.received, sink.received);
  return {};
}

std::string to_hex(const unsigned char* digest, unsigned len) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // The high four bits come first, so the byte 0x3c becomes "3c" and 0x05 keeps its leading
    // zero.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The body of an exchange: kept up to the limit; past it the transfer ends.
struct ExchangeSink {
  HttpReply* reply = nullptr;
  uint64_t max = 0;
  bool over = false;
  const HttpRequest* request = nullptr;
  // Lets the body callback ask for the status, so it must be set before the transfer starts.
  CURL* curl = nullptr;
  bool sink_stopped = false;
};

size_t on_exchange_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ExchangeSink*>(user);
  std::string_view line(data, size * count);
  // A new status line (after a 100 Continue, say) starts the header list anew.
  if (line.starts_with("HTTP/")) {
    sink->reply->headers.clear();
    return size * count;
  }
  const auto colon = line.find(':');
  // The blank line that closes the headers has no colon and is passed over. Splitting at the first
  // colon leaves later ones in the value.
  if (colon == std::string_view::npos) return size * count;
  std::string name = util::ascii_lower(line.substr(0, colon));
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  sink->reply->headers.emplace_back(std::move(name), std::string(v));
  return size * count;
}

size_t on_exchange_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ExchangeSink*>(user);
  const size_t n = size * count;
  // With a body sink nothing is stored in the reply and `max_body` is not applied: the receiver
  // decides when to stop. The chunk points into curl's buffer and is valid only during the call.
  if (sink->request->body_sink) {
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (sink->request->body_sink(static_cast<uint16_t>(status), std::string_view(data, n))) return n;
    sink->sink_stopped = true;
    return 0;
  }
  if (sink->reply->body.size() + n > sink->max) {
    sink->over = true;
    return 0;
  }
  sink->reply->body.append(data, n);
  return n;
}

struct BodySource {
  const HttpRequest* request = nullptr;
  bool abandoned = false;
};

// Passes on how much the source wrote; 0 tells curl the body is complete. No value aborts the
// transfer, and `abandoned` lets exchange report that as a cancellation.
size_t on_exchange_read(char* into, size_t size, size_t count, void* user) {
  auto* source = static_cast<BodySource*>(user);
  const auto n = source->request->body_source(into, size * count);
  if (!n) {
    source->abandoned = true;
    return CURL_READFUNC_ABORT;
  }
  return *n;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
  // The comparison is exact, and on_exchange_header stores names in lower case, so a search for
  // "Retry-After" finds nothing. Among repeated headers the first received wins.
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

util::Result<HttpReply> exchange(const HttpRequest& request) {
  curl_once();
  if (!request.url.starts_with("https://") && (request.https_only || !request.url.starts_with("http://")))
    return util::fail("not a web address: " + request.url);
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return util::fail("the HTTP client could not start");
  HttpReply reply;
  ExchangeSink sink{&reply, request.max_body, false, &request, nullptr, false};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, curl_slist_free_all);
  bool typed = false;
  for (const auto& [name, value] : request.headers) {
    typed = typed || name == "content-type";
    // The append returns the head of the list, so ownership is released for the call and taken
    // back from its result. The list must live until the transfer is over, because curl does not
    // copy it.
    list.reset(curl_slist_append(list.release(), (name + ": " + value).c_str()));
  }
  // Curl's own additions would change what was asked for (and what a signature covers).
  if (!typed) list.reset(curl_slist_append(list.release(), "Content-Type:"));
  list.reset(curl_slist_append(list.release(), "Expect:"));
  list.reset(curl_slist_append(list.release(), "Accept:"));
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  sink.curl = c;
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    // Fewer than 1 byte per second, held for the whole stall time, ends the transfer. A slow but
    // moving download can therefore go on as long as `timeout` allows.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  }
  BodySource source{&request, false};
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  // GET is tested first, so a body or body source given with it is not sent.
  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.body_source) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_source_size));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &on_exchange_read);
    curl_easy_setopt(c, CURLOPT_READDATA, &source);
    // An upload is a PUT by default; this replaces the verb alone and keeps the streaming.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    // Curl reads the body from the request's own memory without copying it. The explicit size lets
    // it contain zero bytes, and an empty body is still sent as a body of length 0.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  receive_with(c, &on_exchange_header, &on_exchange_body, &sink, error);
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Tested first because a caller's own stop also reaches curl as an error, and would otherwise
  // look like a network failure or a cut-off reply.
  if (source.abandoned || sink.sink_stopped) return util::fail("cancelled");
  // A status of 0 means no reply line arrived. Once there is a status, a failure still yields a
  // reply: a 200 cut off halfway returns status 200, an empty body and `body_whole` false.
  if (rc != CURLE_OK && status == 0) {
    if (rc == CURLE_ABORTED_BY_CALLBACK) return util::fail("the program is ending");
    return util::fail(error[0] != 0 ? std::string(error) : std::string(curl_easy_strerror(rc)));
  }
  reply.status = static_cast<uint16_t>(status);
  if (rc != CURLE_OK || sink.over) {
    reply.body.clear();
    reply.body_whole = false;
    reply.body_over_limit = sink.over;
  }
  return reply;
}

uint64_t content_length(std::string_view v) {
  for (char c : v)
    if (!(c == '\t' || (c >= 0x21 && c <= 0x7e))) return 0;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. At n = 1844674407370955161 a digit 5 still fits
    // and gives the largest 64-bit value, while a digit 6 makes the limit one lower and the result
    // 0.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

util::Result<std::string> fetch(const std::string& url, const ProgressFn& progress, uint64_t max_bytes) {
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.max = max_bytes;
  sink.progress = &progress;
  switch (scheme_of(url)) {
    case Scheme::bad:
      return util::fail("not a URL: " + url);
    case Scheme::file:
      if (auto st = read_local(url.substr(7), sink); !st) return util::fail(st.error());
      return body;
    case Scheme::http:
      if (auto st = http(url, sink); !st) return util::fail(st.error());
      return body;
  }
  return util::fail("not a URL: " + url);
}

util::Result<uint64_t> fetch_to_file(const std::string& url, const std::filesystem::path& file,
                                     const ProgressFn& progress, uint64_t max_bytes) {
  const Scheme scheme = scheme_of(url);
  // Rejected before the file is opened, because opening for writing empties whatever was there.
  if (scheme == Scheme::bad) return util::fail("not a URL: " + url);
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr)
    return util::fail(fmt::format("cannot write {}: {}", file.string(), std::strerror(errno)));
  Sink sink;
  sink.file = out;
  sink.max = max_bytes;
  sink.progress = &progress;
  util::Status st = scheme == Scheme::file ? read_local(url.substr(7), sink) : http(url, sink);
  // Closing writes out what is still buffered, so a full disk may show only here. It is done on
  // failure too, and before the removal below.
  const bool closed = std::fclose(out) == 0;
  if (st && (!closed || sink.write_failed))
    st = util::fail(fmt::format("cannot write {}: {}", file.string(), std::strerror(errno)));
  if (!st) {
    std::error_code ec;
    // The error code form does not throw, so a failed removal cannot replace the download's own
    // error.
    std::filesystem::remove(file, ec);
    return util::fail(st.error());
  }
  return sink.received;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  // The context may be null if allocation failed; update then does nothing and hex returns an
  // empty string instead of a digest.
  if (ctx_ != nullptr) EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::string_view bytes) {
  if (ctx_ != nullptr) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Finalising ends the computation, so the context takes no further updates afterwards.
  if (ctx_ == nullptr || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &len) != 1) return {};
  return to_hex(digest, len);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  return to_hex(digest, len);
}

util::Result<std::string> sha256_file(const std::filesystem::path& file,
                                      const std::function<bool(size_t)>& on_block) {
  if (util::Status readable = platform::regular_file(file); !readable.ok())
    return util::fail(fmt::format("cannot read {}: {}", file.string(), readable.error()));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return util::fail(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
  Sha256 hash;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    if (n > 0) hash.update(std::string_view(buf.data(), n));
    // Called after the block is hashed, so the sizes add up to the bytes covered so far. A file of
    // 2.5 MiB reports 1048576 twice and then 524288; an empty file reports nothing.
    if (n > 0 && on_block && !on_block(n)) return util::fail("stopped");
    if (n < buf.size()) break;
  }
  // A read error also ends the loop with a short block, so without this test the digest of a
  // partly read file would pass for the whole.
  if (std::ferror(in.get()))
    return util::fail(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
  return hash.hex();
}

}  // namespace net
