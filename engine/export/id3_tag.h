#pragma once
// The ID3v2.3 tag in front of an exported MP3 stream: text frames in UTF-16 with a
// byte-order mark, no padding.

#include <cstdint>
#include <vector>

#include "engine/export/encoding.h"

namespace export_ {

// Empty when no tag is present, so the file then begins with the first MP3 frame.
std::vector<std::uint8_t> id3_tag(const Tags& tags);

}  // namespace export_
