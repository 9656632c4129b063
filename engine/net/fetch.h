#pragma once
// The program's one routine for getting a remote resource: http and https through libcurl
// (redirects only to http or https, 10 s to connect, 600 s for the whole body), and file://
// addresses read from the disk (local tests and offline mirrors). Into memory for small
// resources (indexes, catalogues), or streamed into a file for archives, so one large or
// hostile download cannot exhaust memory. And the SHA-256 digest that downloads are checked
// with. No shared state: any thread, any number at once; blocks until done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace dsp::breaker::library {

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

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The digest of a file's content; "cannot read <path>: <reason>" when it cannot be read.
util::Result<std::string> sha256_file(const std::filesystem::path& file);

// The decimal value of a content-length header: visible ASCII or tabs, an optional "+",
// digits only, no overflow; else 0.
uint64_t content_length(std::string_view value);

}  // namespace dsp::breaker::library
