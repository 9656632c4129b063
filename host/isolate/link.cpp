#include "host/isolate/link.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/util/errno_text.h"
#include "engine/util/json_depth.h"

namespace host::isolate {
namespace {

constexpr std::size_t k_step = 1u << 16;  // bytes read per step of a large frame

util::Status read_exact(int fd, std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return util::fail(util::os_error_text(errno));
    if (got == 0) return util::fail("failed to fill whole buffer");
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return {};
}

// Reads `n` bytes into `out`, growing it one step at a time.
util::Status read_grow(int fd, std::vector<std::uint8_t>& out, std::size_t n) {
  out.clear();
  while (out.size() < n) {
    const std::size_t at = out.size();
    const std::size_t step = std::min(k_step, n - at);
    out.resize(at + step);
    if (auto r = read_exact(fd, out.data() + at, step); !r) return r;
  }
  return {};
}

// Reads and drops `n` bytes through a small buffer: a payload the frame's kind cannot carry
// is consumed without being kept, so the stream stays at a frame boundary.
util::Status skip_exact(int fd, std::size_t n) {
  std::uint8_t scratch[4096];
  while (n > 0) {
    const std::size_t step = std::min(sizeof scratch, n);
    if (auto r = read_exact(fd, scratch, step); !r) return r;
    n -= step;
  }
  return {};
}

// Why a frame's JSON text could not be read: the nesting limit, or the JSON reader's message.
std::string json_failure(std::string_view text) {
  if (util::json_too_deep(text) != std::string_view::npos) return util::json_depth_error();
  try {
    const nlohmann::json parsed = nlohmann::json::parse(text);
    (void)parsed;
  } catch (const nlohmann::json::parse_error& e) {
    return e.what();
  }
  return "invalid JSON in a frame";
}

util::Status write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, p, std::min<std::size_t>(n, 2147483647u), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return util::fail(util::os_error_text(errno));
    if (sent == 0) return util::fail("failed to write whole buffer");
    p += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return {};
}

}  // namespace

std::uint32_t state_payload_cap(const nlohmann::json& json) {
  if (!json.is_object()) return 0;
  const auto op = json.find("op");
  const auto ev = json.find("ev");
  if (op != json.end() && *op == "set_state") return k_max_payload;
  if (ev != json.end() && *ev == "state") return k_max_payload;
  // A reply: the reader asks by id what it sent.
  return 0;
}

util::Result<Frame> read_frame(int fd, const PayloadCap& cap) {
  std::uint8_t header[8];
  if (auto r = read_exact(fd, header, sizeof header); !r) return util::fail(r.error());
  std::uint32_t json_len = 0, payload_len = 0;
  std::memcpy(&json_len, header, 4);
  std::memcpy(&payload_len, header + 4, 4);
  if (json_len > k_max_json || payload_len > k_max_payload) return util::fail("oversized frame");
  std::vector<std::uint8_t> text;
  if (auto r = read_grow(fd, text, json_len); !r) return util::fail(r.error());
  Frame f;
  const std::string_view json_text(reinterpret_cast<const char*>(text.data()), text.size());
  f.json = util::read_json(json_text);
  if (f.json.is_discarded()) {
    // Its payload is read past all the same: the stream stays at a frame boundary.
    if (auto r = skip_exact(fd, payload_len); !r) return util::fail(r.error());
    return util::fail(json_failure(json_text));
  }
  // A payload more than the frame's kind may carry (a late reply whose request was given up,
  // a request that carries none) is read past and dropped, never kept.
  if (payload_len > (cap ? cap(f.json) : 0)) {
    if (auto r = skip_exact(fd, payload_len); !r) return util::fail(r.error());
    return f;
  }
  if (auto r = read_grow(fd, f.payload, payload_len); !r) return util::fail(r.error());
  return f;
}

namespace {

util::Status write_text_frame(int fd, const std::string& text, const std::vector<std::uint8_t>& payload) {
  if (text.size() > k_max_json || payload.size() > k_max_payload) return util::fail("oversized frame");
  std::uint8_t header[8];
  const auto json_len = static_cast<std::uint32_t>(text.size());
  const auto payload_len = static_cast<std::uint32_t>(payload.size());
  std::memcpy(header, &json_len, 4);
  std::memcpy(header + 4, &payload_len, 4);
  if (auto r = write_all(fd, header, 8); !r) return r;
  if (auto r = write_all(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); !r) return r;
  if (!payload.empty()) return write_all(fd, payload.data(), payload.size());
  return {};
}

}  // namespace

util::Status write_frame(int fd, const nlohmann::json& json, const std::vector<std::uint8_t>& payload) {
  return write_text_frame(fd, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), payload);
}

util::Status write_frame(int fd, const nlohmann::ordered_json& json,
                         const std::vector<std::uint8_t>& payload) {
  return write_text_frame(fd, json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                          payload);
}

}  // namespace host::isolate
