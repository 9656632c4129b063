#pragma once
// The control port's access token: 32 random bytes as 64 lowercase hex characters, new at every
// start, kept in a file only the user can read, and the test of a request's Authorization header.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace control {

// control-token in the settings folder.
std::filesystem::path token_path();

// A fresh token; errors read "no random source: <reason>".
util::Result<std::string> make_token();

// Whether an Authorization value carries the token: every leading "Bearer " is removed (the
// prefix is optional), then white space at both ends, and the rest must equal the token. The
// bytes are compared in full whatever they hold, so the time taken tells nothing of the token.
bool bearer_matches(std::string_view authorization, std::string_view token);

}  // namespace control
