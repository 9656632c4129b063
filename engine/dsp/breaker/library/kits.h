#pragma once
// The kit library on disk: the kits root ($TEMBRIX_KITS_DIR, else the library folder's
// Kits), installed kits directly in it and user kits in its "user" folder, listed and found
// by loose words. Folders whose names begin with "." are never kits (staging folders rely on
// it). Reads the disk afresh on every call; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::breaker::library {

struct KitInfo {
  std::string id;
  std::string name;
  std::string category;  // lower case; "user" or "electronic" when the kit gives none
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics;
  uint64_t pads = 0;
  std::filesystem::path path;
  uint64_t bytes = 0;  // size of the kit's samples folder
  bool user = false;
};

std::filesystem::path kits_root();
// Kits of the root (by lower-cased name), then those of "user"; empty for a missing root.
std::vector<KitInfo> installed(const std::filesystem::path& root);
// The kit an id, a name, a slug, a fragment of a name or a kit folder path ("~" allowed) names.
std::optional<KitInfo> find_installed(const std::filesystem::path& root, std::string_view query);
// The summary of a kit folder (its kit.json); none when the manifest cannot be read.
std::optional<KitInfo> kit_info(const std::filesystem::path& dir, bool user);
uint64_t tree_size(const std::filesystem::path& dir);

}  // namespace dsp::breaker::library
