#pragma once
// The community plugin host: finds the plugin folders in the plugins folder, lists them after
// the plugins of the host it wraps (the VST3 host the application installed before it), and
// opens the ids that begin with "tmb:"; every other request goes to the wrapped host.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/host_seam/programs.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
}
namespace dsp {
struct ParamSpec;
}

namespace community {

inline constexpr std::string_view k_uid_prefix = "tmb:";

// The plugins folder: $TEMBRIX_PLUGINS_DIR as given, else "Plugins" in the library folder
// (~/Music/Tembrix/Plugins; under the temporary folder when no home folder is known). Not created.
std::filesystem::path plugins_dir();

class Host final : public engine::PluginHost, public engine::PresetSource {
 public:
  Host(std::filesystem::path folder, std::shared_ptr<engine::PluginHost> inner);

  // Any thread; reads and compiles outside the host's lock. Scans the folder, writes a
  // "plugin.json" for a folder whose manifest is missing or unreadable, and replaces the found
  // list; the number found.
  std::size_t refresh();
  // `list` with every found plugin appended, in found order (by lower-case name).
  std::vector<host::PluginInfo> infos(std::vector<host::PluginInfo> list);
  // Command thread, blocking: a new running plugin for a "tmb:" id (one rescan when the id is
  // not among the found plugins).
  util::Result<std::shared_ptr<engine::ExtPlugin>> open(std::string_view id, std::uint32_t max_block,
                                                        double sample_rate);

  std::vector<host::PluginInfo> list() override;
  util::Result<std::vector<host::PluginInfo>> scan() override;
  util::Result<std::vector<host::PluginInfo>> rescan(bool retry_failed,
                                                     std::optional<std::string_view> retry) override;
  nlohmann::json status() override;
  util::Result<std::shared_ptr<engine::ExtPlugin>> load_with(std::string_view uid, std::uint32_t max_block,
                                                             const engine::LoadOptions& options,
                                                             double sample_rate) override;
  // Community plugins start in the sandbox in an instant: only the wrapped host's are prepared.
  void prepare(std::string_view uid, std::uint32_t max_block, const engine::LoadOptions& options,
               double sample_rate, std::span<const std::uint8_t> state) override;

  // The wrapped host's preset lab; none without a wrapped host or when it has no lab.
  std::shared_ptr<presets::PresetHost> preset_host() override;

  const std::filesystem::path& folder() const noexcept { return folder_; }

 private:
  std::optional<std::filesystem::path> module_of(std::string_view id);

  std::filesystem::path folder_;
  std::shared_ptr<engine::PluginHost> inner_;
  std::mutex mutex_;                     // guards found_ only
  std::vector<host::PluginInfo> found_;  // `path` is the plugin's "plugin.wasm"
};

// Start-up, after the VST3 host is installed: wraps the engine's plugin host in a community
// host over `folder` and installs it; the number of plugins the first scan found.
std::size_t install_from(engine::Engine& engine, const std::filesystem::path& folder);
// Rescans the installed community host's folder (one rescan at a time); 0 without one.
std::size_t refresh();
// The parameter table of a plugin opened at least once in this run; it stays valid for the
// whole run.
std::optional<std::span<const dsp::ParamSpec>> specs(std::string_view id);
// For "tmb:" followed by ASCII letters, digits, '-' or '_': that folder of the plugins folder.
// Does not look at the disk.
std::optional<std::filesystem::path> folder(std::string_view id);

// The application's start-up: installs the community host over plugins_dir() and says on
// standard error how many plugins it found, none included.
void install_for_app(engine::Engine& engine);

}  // namespace community
