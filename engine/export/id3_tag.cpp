/*
 * Builds the whole tag in memory. The fields that are present become text frames in one buffer,
 * and the header goes in front once the length of that buffer is known. Frame sizes are plain
 * big-endian numbers, while the tag size carries seven bits per byte.
 */
#include "engine/export/id3_tag.h"

#include <string_view>

namespace export_ {
namespace {

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Moves on by one byte only, so decoding resumes at the next possible lead byte: a cut-off
      // E2 82 at the end gives two replacement characters.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
      // gives D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> id3_tag(const Tags& tags) {
  if (!tags.any()) return {};
  std::vector<std::uint8_t> frames;
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {{"TIT2", &tags.title},
                                                                              {"TPE1", &tags.artist},
                                                                              {"TALB", &tags.album},
                                                                              {"TYER", &tags.year},
                                                                              {"TRCK", &tags.track}};
  for (const auto& [id, value] : fields) {
    if (!*value) continue;
    const std::u16string text = utf16(**value);
    frames.insert(frames.end(), id, id + 4);
    // Counts one encoding byte, two for the byte-order mark and two per UTF-16 unit, but not the
    // ten-byte frame header: "Abc" gives 9.
    put_be32(frames, static_cast<std::uint32_t>(3 + 2 * text.size()));
    frames.push_back(0);
    frames.push_back(0);
    frames.push_back(0x01);  // UTF-16 with byte-order mark
    frames.push_back(0xFF);
    frames.push_back(0xFE);
    // Low byte first, to match the FF FE mark.
    for (const char16_t unit : text) {
      frames.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      frames.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  }
  std::vector<std::uint8_t> out = {'I', 'D', '3', 3, 0, 0};
  // Leaves out the tag's own ten-byte header. A size of 300 is written as 00 00 02 2C.
  const auto size = static_cast<std::uint32_t>(frames.size());
  // Seven bits per byte, most significant first.
  for (int shift = 21; shift >= 0; shift -= 7)
    out.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

}  // namespace export_
