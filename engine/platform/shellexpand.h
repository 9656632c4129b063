#pragma once
// Paths typed by the user or sent by commands may start with "~/" for the home folder.

#include <string>
#include <string_view>

namespace engine {

// "~/rest" becomes <home>/rest when the home folder is known. Everything else comes back
// unchanged: "~" alone, "~user/...", and every path when no home folder is known. The result
// is UTF-8 text: invalid sequences (from a home folder named in another encoding) become U+FFFD.
std::string shellexpand(std::string_view path);

}  // namespace engine
