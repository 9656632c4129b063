#pragma once
// Paths typed by the user or sent by commands may start with "~/" for the home folder; a
// relative path of a command lies in the library folder.

#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace engine {

// "~/rest" becomes <home>/rest when the home folder is known. Everything else comes back
// unchanged: "~" alone, "~user/...", and every path when no home folder is known. The result
// is UTF-8 text: invalid sequences (from a home folder named in another encoding) become U+FFFD.
std::string shellexpand(std::string_view path);

// A path a command was given, as the absolute path it names: expanded as above, a relative
// path taken inside the default library folder (platform::library_dir), never the working
// folder, and "." and ".." parts folded. Every command that takes a file or folder path
// resolves it here, so it names the same file whatever folder the program was started in and
// is stored and echoed absolute. Trailing "/" are dropped; an empty text stays empty. ".."
// parts cannot lead a relative path out of the library folder: "<path> leads out of the
// library folder (<folder>); a relative path stays inside it, an absolute one may name any
// folder".
util::Result<std::string> command_path(std::string_view path);

}  // namespace engine
