#pragma once
// The running system as a user reads it: the distribution's name from os-release and the
// processor architecture, e.g. "Debian GNU/Linux 12 (bookworm) x86_64". Any thread.

#include <filesystem>
#include <string>

namespace platform {

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release, else "Linux") and the machine.
std::string system_name();

// PRETTY_NAME of an os-release file, unquoted; empty when the file has none.
std::string pretty_name(const std::filesystem::path& os_release);

}  // namespace platform
