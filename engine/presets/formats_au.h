#pragma once
// The reader of Audio Unit preset files (.aupreset): an XML property list whose top-level
// dictionary names the Audio Unit and the preset. A small tokenizer and property-list value
// reader of its own; binary property lists are accepted but not read. Pure; any thread.

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace presets::formats {

struct AuPreset {
  std::string name;
  std::optional<std::array<std::string, 3>> codes;  // type, subtype, manufacturer
};

util::Result<AuPreset> parse_aupreset(std::span<const std::uint8_t> data);

struct XmlToken {
  enum class Kind { start, empty, end, text } kind = Kind::text;
  std::string text;  // the tag name, or the text with its entities replaced
};

// A position in XML text.
struct XmlCursor {
  std::string_view text;
  std::size_t pos = 0;
};

std::optional<XmlToken> xml_token(XmlCursor& cursor);
// The value of the element that `first` opens; none when it is malformed anywhere.
std::optional<nlohmann::json> plist_value(const XmlToken& first, XmlCursor& cursor, int depth = 0);
// The texts up to the next end tag, joined; none at a tag inside or at the end.
std::optional<std::string> plist_text(XmlCursor& cursor);

}  // namespace presets::formats
