#pragma once
// An audio configuration request; an absent field leaves the choice to the io thread.

#include <cstdint>
#include <optional>
#include <string>

namespace io {

struct AudioConfig {
  std::optional<std::string> driver{};         // audio driver (host API) id
  std::optional<std::string> input{};          // input device name; "none": no input
  std::optional<std::string> output{};         // output device name
  std::optional<std::uint32_t> sample_rate{};  // Hz
  std::optional<std::uint32_t> buffer_size{};  // frames
};

}  // namespace io
