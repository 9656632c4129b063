#pragma once
// One plugin folder as the studio agent sees it for one piece of work: the conversation kept
// in studio.json, the source, the parameter names of the last build, and the counters of this
// piece of work. Opened, used by one worker thread, dropped.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/cloud/config.h"
#include "engine/cloud/send_error.h"
#include "engine/cloud/stored.h"
#include "engine/util/result.h"

namespace studio {

class Host;

struct TurnOutcome {
  std::string text;
  double cost = 0;
  std::uint32_t steps = 0;
  bool done = false;
};

struct Session {
  std::filesystem::path dir;
  std::vector<nlohmann::json> messages;
  std::vector<std::string> params;
  std::string source;
  std::optional<std::string> done;
  double spent = 0;
  std::uint32_t images_made = 0;
  std::uint32_t builds = 0;
  // The SHA-256 of the plugin.wasm the studio last wrote after the sandbox took it; the
  // application loads only a module whose digest matches.
  std::optional<std::string> wasm_sha256;

  // Never fails: unreadable files count as empty. Creates the folder and its assets folder.
  static Session open(const std::filesystem::path& dir);
  // studio.json, compact; a write error is reported to the caller, who may go on.
  util::Status save() const;

  // Stores a picture the person brings; always answers with one text block.
  nlohmann::json add_image(const std::string& file, std::span<const std::uint8_t> bytes);

  // One turn of the conversation; the model's error when a call fails.
  cloud::Sent<TurnOutcome> turn(Host& host, const cloud::Stored& credentials, const cloud::Config& config,
                                const std::string& text,
                                const std::vector<std::vector<std::uint8_t>>& pictures, double cap);
};

// True when the file system has metadata for the path.
bool file_exists(const std::filesystem::path& path);

// Writes a whole file, replacing it; "<name> could not be written: <reason>" on failure.
util::Status write_file(const std::filesystem::path& path, std::string_view bytes);

// Records a module digest in the folder's studio.json, keeping the conversation stored there.
util::Status record_wasm_digest(const std::filesystem::path& dir, const std::string& sha256);
// The digest recorded there, if any.
std::optional<std::string> recorded_wasm_digest(const std::filesystem::path& dir);

// Keeps the newest `keep` pictures of a conversation copy and replaces older ones by a note.
void elide_old_images(nlohmann::json& value, std::uint32_t& keep);

}  // namespace studio
