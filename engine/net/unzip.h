#pragma once
// Reading zip archives of the classic layout: stored and deflated entries (zlib's raw
// inflate), no zip64, no encryption, no multi-volume, no CRC check (packs are checked whole
// by SHA-256). Archives are read from memory or from a file; entries are inflated one at a
// time, each only as far as the size the central directory declares, so an entry that claims
// more than it holds, or holds more than it claims, fails instead of filling memory. Also the
// path check that keeps entries and pack ids inside their target folder. No shared state.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace net::unzip {

struct Entry {
  std::string name;  // as stored, invalid UTF-8 replaced, backslashes as "/"
  std::string data;  // uncompressed content
};

// Called once per file entry (folders are skipped) in central directory order; an error ends
// the walk and is returned unchanged.
using Handler = std::function<util::Status(std::string name, std::string data)>;

// Errors: "not a zip archive", "zip is truncated", "zip64 archives are not supported",
// "broken zip central directory", "broken zip entry <name>", "<name>: zip compression method
// <m> is not supported", "cannot inflate <name>: <reason>", "<name>: size does not match the
// archive".
util::Status each(std::string_view archive, const Handler& handler);
util::Result<std::vector<Entry>> entries(std::string_view archive);

// Where one entry of an archive file goes: a file path to write it to, or none to skip it.
using Target = std::function<util::Result<std::optional<std::filesystem::path>>(const std::string& name)>;

// Walks an archive file and writes each entry that `target` places, streaming the inflated
// data to its file. An entry declaring more than `max_entry` bytes fails with "<name>: <n>
// MiB is more than a pack entry may hold" before anything is written; the same errors as
// `each` otherwise, and "cannot write <path>: <reason>".
util::Status extract(const std::filesystem::path& archive, const Target& target, uint64_t max_entry);

// The entry names of an archive file, folders skipped, in central directory order.
util::Result<std::vector<std::string>> names(const std::filesystem::path& archive);

// A text as a relative path inside a folder: "." parts dropped, "/" repeated counts once;
// none for a root, a "..", or nothing left.
std::optional<std::filesystem::path> safe_path(std::string_view text);

}  // namespace net::unzip
