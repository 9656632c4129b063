/*
 * Rebuilds text code point by code point, so what comes out is well-formed UTF-8.
 */
#include "engine/dsp/sampled/text.h"

#include <array>

#include "engine/theory/key_name.h"
#include "engine/util/utf8.h"

namespace dsp::sampled {

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // next_code_point moves pos forward, which is why the loop has no step of its own.
  for (std::size_t pos = 0; pos < text.size();) util::append_utf8(out, util::next_code_point(text, pos));
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string note_name(int note) { return theory::note_name(note < 0 ? 0 : note); }

}  // namespace dsp::sampled
