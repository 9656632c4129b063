#pragma once
// Update version numbers: "major.minor.patch" of 1 to 9 digits each, an optional "-" and
// pre-release identifiers of letters and digits split at ".", optional "+" build metadata
// (dropped), leading "v"s allowed. Releases rank above their pre-releases; numeric
// identifiers compare as numbers and below alphanumeric ones. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct UpdateVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
  bool operator==(const UpdateVersion&) const = default;
};

std::optional<UpdateVersion> parse_version(std::string_view text);
// True when both read and a ranks above b.
bool is_newer_version(std::string_view a, std::string_view b);

// This program's own version text.
std::string_view program_version();

}  // namespace update
