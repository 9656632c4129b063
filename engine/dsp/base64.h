#pragma once
// Standard base64 with "=" padding: hosted plugins' state bytes as the project stores them
// and the packed harmonics of Tide user wavetables. Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of a text in standard base64 with padding, or none when the text is anything
// else: a character outside the alphabet (line breaks and spaces included), padding other
// than one or two "=" at the very end, or a length that is not a multiple of 4. The empty
// text is the empty byte string.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace dsp
