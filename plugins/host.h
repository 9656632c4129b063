#pragma once
// The engine's host of VST3 plugins: the known plugins from the scan cache, scans in
// helper processes, and loading in this process or isolated in a helper process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/host_seam/programs.h"
#include "host/scan/cache.h"

namespace engine {
class Engine;
}

namespace plugins {

namespace crashlog {
class CrashLog;
}

namespace presets {
class Lab;
}

// "plugins.json" in the user's own settings folder, also when TEMBRIX_SETTINGS_DIR moves the
// other settings: the installed plugins are the machine's. "scan-skip.txt" and
// "plugin-crashes.json" lie beside it.
std::filesystem::path cache_path();

// Sorted by lower-cased name (stable) for the engine's list.
std::vector<host::PluginInfo> to_list(std::vector<host::PluginInfo> cached);

// Main thread: the main pump the engine runs while a thread waits for its state lock.
void main_pump();

class Host final : public engine::PluginHost, public engine::PresetSource {
 public:
  Host(std::filesystem::path cache, std::vector<std::string> skip,
       std::shared_ptr<crashlog::CrashLog> crashes, std::vector<host::PluginInfo> list);

  std::vector<host::PluginInfo> list() override;
  util::Result<std::vector<host::PluginInfo>> scan() override;
  util::Result<std::vector<host::PluginInfo>> rescan(bool retry_failed,
                                                     std::optional<std::string_view> retry) override;
  nlohmann::json status() override;
  util::Result<std::shared_ptr<engine::ExtPlugin>> load_with(std::string_view uid, std::uint32_t max_block,
                                                             const engine::LoadOptions& options,
                                                             double sample_rate) override;
  void prepare(std::string_view uid, std::uint32_t max_block, const engine::LoadOptions& options,
               double sample_rate, std::span<const std::uint8_t> state) override;

  const std::shared_ptr<crashlog::CrashLog>& crash_log() const noexcept { return crashes_; }
  // The preset lab's opener of these plugins, one per host.
  const std::shared_ptr<presets::Lab>& presets() const noexcept { return lab_; }
  std::shared_ptr<::presets::PresetHost> preset_host() override;
  // The failed files of the scan cache at `cache`; empty without a readable cache.
  static std::vector<host::scan::FailedPlugin> failed_files(const std::filesystem::path& cache);

 private:
  util::Result<std::vector<host::PluginInfo>> scan_opts(bool retry_failed);
  util::Result<std::shared_ptr<engine::ExtPlugin>> load_fresh(std::string_view uid, std::uint32_t max_block,
                                                              const engine::LoadOptions& options,
                                                              double sample_rate);

  // An instance loaded ahead of the load_with that takes it, and that load's arguments.
  struct Prepared {
    std::string uid;
    std::uint32_t max_block = 0;
    engine::LoadOptions options;
    double sample_rate = 0;
    std::shared_ptr<engine::ExtPlugin> plugin;
  };

  struct Progress {
    std::size_t done = 0, total = 0;
    std::string file;
  };

  std::filesystem::path cache_;
  std::vector<std::string> skip_;
  std::shared_ptr<crashlog::CrashLog> crashes_;
  std::shared_ptr<presets::Lab> lab_;
  std::mutex list_mutex_;  // held only to copy or replace the list
  std::vector<host::PluginInfo> list_;
  std::mutex progress_mutex_;
  std::optional<Progress> progress_;
  std::mutex prepared_mutex_;  // held only to put or take the prepared instance
  std::optional<Prepared> prepared_;
};

// Main thread, once at start-up: initialises the native layer, reads the cache, the skip
// rules and the crash log, registers the main pump and installs the host on the engine.
// The number of known plugins.
util::Result<std::size_t> install_at(engine::Engine& engine, const std::filesystem::path& cache);

}  // namespace plugins

namespace plugins {

// The application's start-up, on the main thread right after the engine exists: installs
// the plugin host and says on standard error how many plugins it knows, or why it is not
// available.
void install_for_app(engine::Engine& engine);

// Main thread: runs the native message loop and the queued main-thread jobs for about
// `ms` milliseconds (a headless run calls it while it waits).
void pump_main(int ms);

// Installs what wakes a main thread that sleeps in a window's event wait when a main-thread
// job is queued (the window then pumps at its next frame); an empty function removes it.
void set_main_waker(std::function<void()> wake);

}  // namespace plugins
