/*
 * Describes the running system in one line, trying two os-release files before a fixed word and
 * then appending the machine field from uname.
 */
#include "engine/platform/system_name.h"

#include <sys/utsname.h>

#include <fstream>
#include <string_view>

namespace platform {

std::string pretty_name(const std::filesystem::path& os_release) {
  std::ifstream in(os_release);
  std::string line;
  constexpr std::string_view k_key = "PRETTY_NAME=";
  while (std::getline(in, line)) {
    if (!line.starts_with(k_key)) continue;
    std::string value = line.substr(k_key.size());
    // A lone quote is both front and back, so the size check keeps it from being stripped as a
    // pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string system_name() {
  std::string name = pretty_name("/etc/os-release");
  if (name.empty()) name = pretty_name("/usr/lib/os-release");
  if (name.empty()) name = "Linux";
  if (utsname u{}; ::uname(&u) == 0 && u.machine[0] != '\0') name += std::string(" ") + u.machine;
  return name;
}

}  // namespace platform
