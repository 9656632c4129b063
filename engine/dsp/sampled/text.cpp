#include "engine/dsp/sampled/text.h"

#include <array>

#include "engine/util/utf8.h"

namespace dsp::sampled {

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) util::append_utf8(out, util::next_code_point(text, pos));
  return out;
}

bool valid_utf8(std::string_view text) { return util::is_utf8(text); }

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string note_name(int note) {
  static constexpr std::array<const char*, 12> k_names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
  const int n = note < 0 ? 0 : note;
  return std::string(k_names[std::size_t(n % 12)]) + std::to_string(n / 12 - 1);
}

}  // namespace dsp::sampled
