#pragma once
// Where the credentials' JSON text is kept: the Secret Service of the desktop session when
// one answers (libsecret), else the owner-only file "credentials.json" in the settings folder,
// replaced whole by one rename. Any thread; no lock of its own.

#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace cloud {

// The secret's text; none when nothing is stored or it cannot be read.
std::optional<std::string> secret_read();
// Errors: "could not write to the secret store: <reason>".
util::Status secret_write(std::string_view text);
// Removing what is not there is success.
util::Status secret_delete();

}  // namespace cloud
