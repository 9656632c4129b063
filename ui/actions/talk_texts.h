#pragma once
// Texts of the voice settings: the talk key's label and the microphone list's entries. Pure.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace app::talk {

// "off" for an empty setting, "`" for "Backtick", "\" for "Backslash", any other name unchanged.
std::string talk_key_label(const std::string& key);

struct InputDevice {
  std::string name;
  std::uint64_t channels = 1;
  bool operator==(const InputDevice&) const = default;
};
// An input device object: "name" must be a text (else none); "channels" a whole number not below
// 0 (else 1).
std::optional<InputDevice> input_device_entry(const nlohmann::json& device);

}  // namespace app::talk
