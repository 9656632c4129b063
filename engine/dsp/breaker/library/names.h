#pragma once
// Turning names into id-safe slugs and ids back into display names: kit ids, pack ids,
// sampled-instrument ids and extracted kits all use these. Pure text functions, any thread.

#include <string>
#include <string_view>

namespace dsp::breaker::library {

// The name lower-cased (full Unicode), every run of characters outside a-z and 0-9 made one
// "-", none at either end: "  Hello, World!! " gives "hello-world", "Café 808" "caf-808",
// "!!!" the empty text. Usable as a folder name whenever it is not empty.
std::string slugify(std::string_view text);

// An id as a display name: split at "-" and "_", empty pieces dropped, each piece's first
// character upper-cased (full Unicode, "ß" becomes "SS"), joined by single blanks:
// "boom-room" gives "Boom Room", "sTUDIO-x" "STUDIO X". Never fails.
std::string name_from_id(std::string_view id);

// The text with every byte that is not valid UTF-8 replaced by U+FFFD: how paths and archive
// names are shown and stored as text.
std::string valid_text(std::string_view raw);

}  // namespace dsp::breaker::library
