#pragma once
// Downloadable kit packs: the pack index on the pack server ($TEMBRIX_PACKS_URL, else the
// built-in address) with its file and memory caches, and installing a pack: download to a
// hidden file in the kits root, size and SHA-256 checks, unpacking one entry at a time into a
// hidden staging folder, one rename into place. Installs run on "breaker-pack-install"
// threads; their progress goes to the device's install table
// (engine/dsp/breaker/library/installs.h), whose listeners (the engine) hear of every
// installed kit. Any thread; every table has its own lock, never held across I/O.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/breaker/library/installs.h"
#include "engine/util/result.h"

namespace content::kits {

using dsp::breaker::library::InstallStatus;

struct PackInfo {
  std::string id;
  std::string name{};
  std::string category{};
  std::vector<std::string> tags{};
  std::string about{};
  std::string license{};
  std::string credit{};
  uint64_t bytes = 0;    // archive size; 0 = unknown
  std::string sha256{};  // expected digest; empty = not checked
  bool operator==(const PackInfo&) const = default;
};

// The base address, always ending with "/".
std::string packs_url();

// The packs on offer. Without refresh: the memory cache, else the kits root's
// .packs-index.json for this base (an empty list otherwise; never the network). With
// refresh: <base>index.json, then both caches. Errors: the download's message, "the pack
// index is not valid: <reason>".
util::Result<std::vector<PackInfo>> pack_index(const std::filesystem::path& root, const std::string& base,
                                               bool refresh);
// Parses index text (a JSON array of packs).
util::Result<std::vector<PackInfo>> parse_index(std::string_view text);

// Largest pack archive and largest single entry an install accepts.
inline constexpr uint64_t k_pack_limit = 2ull << 30;
inline constexpr uint64_t k_entry_limit = 1ull << 30;

void install_async(const std::filesystem::path& root, const std::string& base, const std::string& id);
// Blocks until done; the installed kit folder, or the failure message.
util::Result<std::string> install(const std::filesystem::path& root, const std::string& base,
                                  const std::string& id);
util::Result<std::string> install_pack(const std::filesystem::path& root, const std::string& base,
                                       const std::string& id);
// Offers this download to the device's install table (dsp::breaker::library::ensure_download):
// one background install per (root, base, name) and process run when no kit by that name is
// installed. Once, before the program's engine runs; again is harmless.
void offer_downloads();

}  // namespace content::kits
