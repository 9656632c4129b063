/*
 * Prepares what the model is sent and keeps it small, pictures by scaling and re-encoding, texts
 * by cutting at a byte count. Both cuts step back over UTF-8 continuation bytes (10xxxxxx) so that
 * no character is split. The functions share no state.
 */
#include "studio/content.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/base64/base64.h"
#include "studio/pictures.h"

namespace studio {

nlohmann::json image_block(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> encoded;
  if (std::optional<Picture> picture = decode_picture(bytes)) {
    const auto [w, h] = fit_size(picture->width, picture->height, 1024, false);
    encoded = encode_jpeg_on_grey(scale_picture(*picture, w, h, Filter::triangle), 85);
  }
  // Also covers an encoder that returned nothing; the original bytes are sent then.
  const bool jpeg = !encoded.empty();
  return {{"type", "image"},
          {"source",
           {{"type", "base64"},
            {"media_type", jpeg ? "image/jpeg" : "image/png"},
            {"data", base64::encode(jpeg ? std::span<const std::uint8_t>(encoded) : bytes)}}}};
}

nlohmann::json text_content(std::string text) {
  return nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}});
}

std::string clipped_json(const nlohmann::json& value, std::size_t limit) {
  std::string text;
  try {
    // Invalid UTF-8 becomes U+FFFD instead of throwing.
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  if (text.size() <= limit) return text;
  // The marker comes on top: its 9 bytes can bring the result to limit + 8.
  std::size_t cut = limit == 0 ? 0 : limit - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "\u2026 (cut)";
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // "abc€" with limit 4 would cut inside the three-byte sign, so it gives "abc".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

bool is_plain_png_name(std::string_view name) {
  if (name.size() < 4 || name.size() > 64 || !name.ends_with(".png") || name.front() == '.') return false;
  // No path separator passes, so the name cannot point into another folder.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

}  // namespace studio
