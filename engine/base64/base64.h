#pragma once
// Standard base64 (RFC 4648 alphabet). Plugin states and Tide user wavetables keep it with "="
// padding; NAM captures and learned amps keep their weights without. Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

// The text with "=" padding; the empty byte string is the empty text.
std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// The bytes of a text in standard base64 with padding, or none when the text is anything
// else: a character outside the alphabet (line breaks and spaces included), padding other
// than one or two "=" at the very end, or a length that is not a multiple of 4. The empty
// text is the empty byte string.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

// The text with the padding left off.
std::string encode_unpadded(std::span<const std::uint8_t> bytes);

// The bytes of a text with any "=" at its end dropped, read strictly (every character in the
// alphabet, the bits the last one carries past the final byte zero); none when it does not
// decode so.
std::optional<std::vector<std::uint8_t>> decode_unpadded(std::string_view text);

}  // namespace base64
