#pragma once
// The control link between the program and a plugin helper process: a connected Unix
// stream socket carrying frames, each an 8-byte header (JSON length, payload length, both
// u32 little-endian), a compact JSON object, then raw payload bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace host::isolate {

// The largest JSON text of a frame; parameter and program lists stay far below it.
inline constexpr std::uint32_t k_max_json = 64u << 20;
// The largest payload any frame may carry (a plugin's state).
inline constexpr std::uint32_t k_max_payload = 1u << 30;

struct Frame {
  nlohmann::json json;
  std::vector<std::uint8_t> payload;
};

// The payload a frame may carry, given its JSON: 0 for frames that carry none. A payload
// beyond it is read past and dropped, so a peer cannot make the reader keep what its kind
// does not carry, and the stream stays at a frame boundary.
using PayloadCap = std::function<std::uint32_t(const nlohmann::json&)>;

// Blocks until one whole frame has arrived. Announced lengths are never allocated up front:
// the bytes are read in steps and the buffer grows with what actually arrives, so a peer
// cannot make this process allocate what it merely announces. Errors: "failed to fill whole
// buffer" (the stream ended), "oversized frame" (a length over its limit), the nesting
// limit's words or the JSON reader's message.
util::Result<Frame> read_frame(int fd, const PayloadCap& cap);

// Sends one whole frame; callers on one socket hold their writer lock for the whole frame.
util::Status write_frame(int fd, const nlohmann::json& json, const std::vector<std::uint8_t>& payload = {});
// The same with the JSON's keys in the order they were put in.
util::Status write_frame(int fd, const nlohmann::ordered_json& json,
                         const std::vector<std::uint8_t>& payload = {});

// The state payloads (get_state replies, set_state requests, state events) and nothing else.
std::uint32_t state_payload_cap(const nlohmann::json& json);

}  // namespace host::isolate
