#pragma once
// Share links: one audio file (usually a project's newest mix) uploaded if the cloud lacks it
// and offered by link with its waveform. `share` runs on a job thread with a shared Progress;
// the helpers are read-only and run anywhere.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/cloud/backup.h"
#include "engine/cloud/send_error.h"
#include "engine/cloud/storage.h"

namespace cloud {

struct ShareRequest {
  std::string title;
  std::filesystem::path file;
  std::vector<uint8_t> peaks;
  std::optional<std::string> by;
  std::optional<std::filesystem::path> stream;  // a listening copy of the same music
  std::optional<std::string> project;           // the project's cloud id
  double seconds = 0;
  bool download = false;
};

// The cloud's description of the new link.
Sent<nlohmann::json> share(const Client& client, const ShareRequest& request, Progress& progress);

// An audio file a link can carry, by its extension.
bool shareable(const std::filesystem::path& path);
// The newest shareable file in "bounces" or one folder below it.
std::optional<std::filesystem::path> newest_bounce(const std::filesystem::path& project);
// One byte of waveform per point, from every fourth frame of each point's range.
std::vector<uint8_t> peaks(const std::vector<float>& left, const std::vector<float>& right, size_t n);

}  // namespace cloud
