#pragma once
// The preset lab's access to installed VST3 plugins. Every plugin it opens runs in its own
// helper process, loaded in the background and rendering offline. The lab walks through
// many plugins with nobody watching each one, so it is stricter than a track: it refuses
// plugins on the user's skip list or whose loading crashed twice in a row, gives a load 40 s,
// and stops a plugin that starts another program or opens a window by itself (the signs of
// a licence or activation prompt). Nothing here restarts a plugin: one in trouble is killed
// and reported, and the lab moves on. Any thread but the audio thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/presets/preset_host.h"

namespace plugins {

namespace crashlog {
class CrashLog;
}

namespace presets {

// Why the helper process `pid` looks like it shows a licence or activation prompt: it
// started another program, or it has a window on screen; none when neither. The guard of
// every load the lab starts, called every 150 ms.
std::optional<std::string> stray_windows(pid_t pid);

class Lab final : public ::presets::PresetHost {
 public:
  // `cache`: the scan cache "plugins.json"; `skip`: the user's skip rules as written.
  Lab(std::filesystem::path cache, std::vector<std::string> skip, std::shared_ptr<crashlog::CrashLog> crashes,
      std::chrono::milliseconds load_timeout = std::chrono::seconds(40));

  // The plugins of the scan cache in its order; the file is read again only when its
  // modification time changed (or cannot be read).
  std::vector<host::PluginInfo> plugins() override;
  std::optional<std::string> refused(std::string_view uid) override;
  util::Result<std::shared_ptr<::presets::LabPlugin>> open(std::string_view uid, std::uint32_t block,
                                                           double sample_rate) override;

 private:
  std::filesystem::path cache_;
  std::vector<std::string> skip_;
  std::shared_ptr<crashlog::CrashLog> crashes_;
  std::chrono::milliseconds load_timeout_;
  std::mutex list_mutex_;  // held while the cache file is read
  std::optional<std::filesystem::file_time_type> list_time_;
  std::vector<host::PluginInfo> list_;
};

}  // namespace presets
}  // namespace plugins
