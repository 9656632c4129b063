#include "engine/theory/key_name.h"

#include <string>

#include "engine/theory/pitch.h"
#include "engine/util/unicode.h"

namespace theory {

std::optional<unsigned> key_pitch_class(std::string_view text) {
  // Upper-casing turns the flat sign into "B"; the pitch reader wants it as "b".
  std::string name = util::unicode_upper(util::unicode_trim(text));
  if (name.size() == 2 && name[1] == 'B') name[1] = 'b';
  if (name.empty() || name.size() > 2) return std::nullopt;
  const auto read = Pitch::parse_prefix(name);
  if (!read || read->bytes != name.size()) return std::nullopt;
  const auto pc = static_cast<std::size_t>(read->pitch.pc());
  if (read->pitch != SHARP_NAMES[pc] && read->pitch != FLAT_NAMES[pc]) return std::nullopt;
  return static_cast<unsigned>(pc);
}

}  // namespace theory
