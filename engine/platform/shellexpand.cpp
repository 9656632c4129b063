#include "engine/platform/shellexpand.h"

#include <filesystem>
#include <system_error>

#include "engine/platform/folders.h"

namespace engine {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
size_t utf8_sequence(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

std::string to_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (size_t len = utf8_sequence(text, i)) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string shellexpand(std::string_view path) {
  if (!path.starts_with("~/")) return std::string(path);
  auto home = platform::home_dir();
  if (!home) return std::string(path);
  return to_utf8_lossy((*home / std::string(path.substr(2))).string());
}

util::Result<std::string> command_path(std::string_view path) {
  std::filesystem::path out = shellexpand(path);
  if (out.empty()) return std::string();
  if (out.is_relative()) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(platform::library_dir(), ec);
    if (ec) base = platform::library_dir();
    base = base.lexically_normal();
    // Folded on its own first: what is left of it may not begin by going up.
    const std::filesystem::path inside = out.lexically_normal();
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
