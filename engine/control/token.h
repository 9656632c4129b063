#pragma once
// The control port's access token: 32 random bytes as 64 lowercase hex characters, new at every
// start, kept in a file only the user can read, and the test of a request's Authorization header.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/platform/folders.h"
#include "engine/util/result.h"

namespace control {

// control-token in the folder "Tembrix" of the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share; without a home folder, this user's private temporary folder). It stays there
// when TEMBRIX_SETTINGS_DIR moves the settings files.
std::filesystem::path token_path(const platform::FolderSource& from = platform::this_process());

// A fresh token; errors read "no random source: <reason>".
util::Result<std::string> make_token();

// Whether an Authorization value carries the token: every leading "Bearer " is removed (the
// prefix is optional), then white space at both ends, and the rest must equal the token. The
// bytes are compared in full whatever they hold, so the time taken tells nothing of the token.
bool bearer_matches(std::string_view authorization, std::string_view token);

}  // namespace control
