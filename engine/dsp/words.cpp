#include "engine/dsp/words.h"

#include "engine/util/unicode_words.h"

namespace dsp {
namespace {

// The byte length of the white-space character starting at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) noexcept {
  const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
  if (c == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3;
  if (c == 0xe2 && b(1) == 0x80) {
    const unsigned d = b(2);
    if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
  }
  if (c == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3;
  if (c == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

}  // namespace

std::vector<std::string_view> white_split(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    if (const std::size_t n = space_at(text, i)) {
      if (i > start) out.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string_view white_trim(std::string_view text) {
  const auto words = white_split(text);
  if (words.empty()) return {};
  return std::string_view(
      words.front().data(),
      static_cast<std::size_t>(words.back().data() + words.back().size() - words.front().data()));
}

std::vector<std::string> lowercase_words(std::string_view text) { return util::unicode_words(text); }

}  // namespace dsp
