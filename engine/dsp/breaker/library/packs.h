#pragma once
// Downloadable kit packs: the pack index on the pack server ($TEMBRIX_PACKS_URL, else the
// built-in address) with its file and memory caches, and installing a pack: download to a
// hidden file in the kits root, size and SHA-256 checks, unpacking one entry at a time into a
// hidden staging folder, one rename into place. Installs run on "breaker-pack-install"
// threads; their progress lives in a process-wide status table. Listeners (the engine) hear
// of every installed kit. Any thread; every table has its own lock, never held across I/O.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::breaker::library {

struct PackInfo {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  uint64_t bytes = 0;  // archive size; 0 = unknown
  std::string sha256;  // expected digest; empty = not checked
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

struct InstallStatus {
  std::string id;
  std::string stage = "downloading";  // downloading, verifying, unpacking, done, failed
  uint64_t bytes = 0;
  uint64_t total = 0;
  std::optional<std::string> error;
  std::optional<std::string> path;
  std::string name;
  bool missing = false;  // the index had no such pack
};

// Largest pack archive and largest single entry an install accepts.
inline constexpr uint64_t k_pack_limit = 2ull << 30;
inline constexpr uint64_t k_entry_limit = 1ull << 30;

void install_async(const std::filesystem::path& root, const std::string& base, const std::string& id);
// Blocks until done; the installed kit folder, or the failure message.
util::Result<std::string> install(const std::filesystem::path& root, const std::string& base,
                                  const std::string& id);
util::Result<std::string> install_pack(const std::filesystem::path& root, const std::string& base,
                                       const std::string& id);
std::vector<InstallStatus> install_status();
std::optional<InstallStatus> status_of(const std::string& id);
// Starts one background install per (root, base, name) and process run when no kit by that
// name is installed.
void ensure_download(const std::string& name);

// Bumped once per installed-kit notification; read with acquire ordering.
uint64_t install_generation();
// Registers `listener` for as long as the returned handle lives (its owner, an engine, keeps it
// and its end removes the listener). A listener answers whether it wants to stay registered.
// Any thread.
std::shared_ptr<void> add_install_listener(std::function<bool(const std::string& kit)> listener);
// How many listeners are registered. Any thread.
std::size_t install_listener_count();
void notify_installed(const std::string& kit);

}  // namespace dsp::breaker::library
