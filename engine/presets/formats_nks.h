#pragma once
// The reader of NKS preset files (.nksf): a RIFF container of form "NIKS" whose metadata
// chunks are MessagePack maps, with the plugin's state in its own chunk. Pure; any thread.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace presets::formats {

struct NksPreset {
  std::string name;
  std::string author;
  std::string vendor;
  std::string device_type;
  std::vector<std::string> bank_chain;
  std::vector<std::string> tags;
  std::vector<std::uint8_t> state;               // only when asked for
  std::optional<std::array<std::string, 3>> au;  // type, subtype, manufacturer
  std::optional<std::uint32_t> vst2_id;
  std::optional<std::array<std::uint32_t, 4>> vst3_uid;
};

util::Result<NksPreset> parse_nksf(std::span<const std::uint8_t> data, bool with_state);

// One MessagePack value at `pos` (advanced past it), nesting at most 32 levels below
// `depth` 0; none when the value is malformed or runs past the end.
std::optional<nlohmann::json> msgpack_value(std::span<const std::uint8_t> data, std::size_t& pos, int depth);

}  // namespace presets::formats
