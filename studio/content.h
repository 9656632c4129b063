#pragma once
// Content for the model: a picture as an image block, a text as a one-block list, and JSON
// as text clipped to a size.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

namespace studio {

// At most 1024 pixels a side, JPEG at quality 85 on mid-grey; bytes that are no picture
// travel as they came, labelled image/png.
nlohmann::json image_block(std::span<const std::uint8_t> bytes);
// [{"type": "text", "text": text}]
nlohmann::json text_content(std::string text);
// Compact JSON of the value; longer than `limit` bytes: cut before the character that starts
// at or before the limit - 1 and marked "… (cut)".
std::string clipped_json(const nlohmann::json& value, std::size_t limit);
// The first `limit` bytes of a text, ending before a character the limit would cut.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// 4 to 64 bytes of ASCII letters, digits, '-', '_' and '.', ending in ".png", not starting with '.'.
bool is_plain_png_name(std::string_view name);

}  // namespace studio
