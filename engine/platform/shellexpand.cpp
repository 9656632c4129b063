/*
 * Resolves path text without following links. The first function swaps a leading "~/" for the home
 * folder; the second builds on it, placing relative results under the library folder and folding
 * dots by text alone.
 */
#include "engine/platform/shellexpand.h"

#include <filesystem>
#include <system_error>

#include "engine/platform/folders.h"
#include "engine/util/utf8.h"

namespace engine {

std::string shellexpand(std::string_view path) {
  if (!path.starts_with("~/")) return std::string(path);
  auto home = platform::home_dir();
  if (!home) return std::string(path);
  return util::mended_utf8((*home / std::string(path.substr(2))).string());
}

util::Result<std::string> command_path(std::string_view path) {
  std::filesystem::path out = shellexpand(path);
  // Must come before the relative branch, where an empty path would resolve to the library folder
  // itself.
  if (out.empty()) return std::string();
  if (out.is_relative()) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(platform::library_dir(), ec);
    if (ec) base = platform::library_dir();
    base = base.lexically_normal();
    // Folded on its own first: what is left of it may not begin by going up.
    const std::filesystem::path inside = out.lexically_normal();
    // Only a leading ".." can survive folding: "a/../b" becomes "b" and passes, while "a/../../b"
    // becomes "../b" and is refused.
    if (!inside.empty() && *inside.begin() == "..") {
      std::string folder = base.string();
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return util::fail(std::string(path) + " leads out of the library folder (" + folder +
                        "); a relative path stays inside it, an absolute one may name any folder");
    }
    out = base / inside;
  }
  out = out.lexically_normal();
  // "a/b/" is the folder a/b.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out.string();
}

}  // namespace engine
