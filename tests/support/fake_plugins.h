#pragma once
// Stand-ins for the plugin host and a hosted plugin, for tests of what the engine, the
// commands and export do with hosted devices, without a real plugin format behind them.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/host_seam/plugin_host.h"

namespace test {

class SilentPlugin;

// A host whose scan found exactly `plugins`: scan and rescan answer them (or `scan_error`
// when set), each call noted in `scans`, and status answers `report`. It loads a new SilentPlugin for every
// uid in `loadable` (with the health `starts_as` gives for that uid, if any), answers the text of `failing`
// for a uid there, and for any other uid that it cannot load that kind. Every load it made is kept in
// `loaded`.
class ListHost : public engine::PluginHost {
 public:
  explicit ListHost(std::vector<host::PluginInfo> plugins = {}) : plugins_(std::move(plugins)) {}
  std::vector<host::PluginInfo> list() override { return plugins_; }
  util::Result<std::vector<host::PluginInfo>> scan() override { return scanned_now({}); }
  util::Result<std::vector<host::PluginInfo>> rescan(bool retry_failed,
                                                     std::optional<std::string_view> retry) override {
    return scanned_now(Scan{true, retry_failed, retry ? std::optional<std::string>(*retry) : std::nullopt});
  }
  nlohmann::json status() override { return report; }
  util::Result<std::shared_ptr<engine::ExtPlugin>> load_with(std::string_view uid, std::uint32_t max_block,
                                                             const engine::LoadOptions& options,
                                                             double sample_rate) override;

  struct Load {
    std::string uid;
    std::uint32_t max_block = 0;
    engine::LoadOptions options;
    double sample_rate = 0;
    std::shared_ptr<SilentPlugin> plugin;
  };
  std::vector<std::string> loadable;
  std::map<std::string, std::string, std::less<>> failing;
  std::map<std::string, std::optional<engine::ExtStatus>, std::less<>> starts_as;
  std::vector<Load> loaded;

  struct Scan {
    bool rescan = false;  // the arguments below are a rescan's
    bool retry_failed = false;
    std::optional<std::string> retry;
  };
  std::vector<Scan> scans;
  std::optional<std::string> scan_error;
  nlohmann::json report = nlohmann::json::object();

 private:
  util::Result<std::vector<host::PluginInfo>> scanned_now(Scan call) {
    scans.push_back(std::move(call));
    if (scan_error) return util::fail(*scan_error);
    return plugins_;
  }

  std::vector<host::PluginInfo> plugins_;
};

inline host::PluginInfo scanned(std::string uid, std::string name, bool instrument = false,
                                std::string vendor = {}) {
  host::PluginInfo info;
  info.uid = std::move(uid);
  info.name = std::move(name);
  info.vendor = std::move(vendor);
  info.is_instrument = instrument;
  return info;
}

// A running hosted plugin that makes no sound. It reports the parameter rows, health and
// latency the test gives it and remembers every value sent to it. A reload fails with
// `reload_error` when set, else counts itself and brings the health `after_reload`.
class SilentPlugin : public engine::ExtPlugin {
 public:
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
  void set_offline(bool) noexcept override {}
  void set_param_rt(std::uint32_t index, double value) noexcept override { sent.emplace_back(index, value); }
  void set_param(std::uint32_t index, double value) override {
    commanded.emplace_back(index, value);
    set_param_rt(index, value);
  }
  std::uint32_t latency() const noexcept override { return delay.load(); }
  std::vector<engine::ExtParam> params() override { return rows; }
  std::optional<engine::ExtStatus> status() override { return health; }
  std::vector<std::uint8_t> get_state() override { return state; }
  void set_state(std::span<const std::uint8_t> bytes) override {
    state.assign(bytes.begin(), bytes.end());
    states_set.push_back(state);
  }
  util::Status reload() override {
    if (reload_error) return util::fail(*reload_error);
    ++reloads;
    health = after_reload;
    return {};
  }
  void show_editor(std::string_view title) override { editors.emplace_back(title); }

  std::vector<std::uint8_t> state;                    // what get_state answers
  std::vector<std::vector<std::uint8_t>> states_set;  // every set_state, in order
  std::vector<engine::ExtParam> rows;
  std::optional<engine::ExtStatus> health = engine::ExtStatus{};
  std::atomic<std::uint32_t> delay{0};
  std::vector<std::pair<std::uint32_t, double>> sent;
  std::vector<std::pair<std::uint32_t, double>> commanded;  // the values of set_param, also in `sent`
  std::optional<std::string> reload_error;
  std::optional<engine::ExtStatus> after_reload = engine::ExtStatus{};
  int reloads = 0;
  std::vector<std::string> editors;  // the title of every show_editor
};

inline std::shared_ptr<SilentPlugin> silent_plugin(
    std::optional<engine::ExtStatus> health = engine::ExtStatus{}, std::vector<engine::ExtParam> rows = {}) {
  auto plugin = std::make_shared<SilentPlugin>();
  plugin->health = std::move(health);
  plugin->rows = std::move(rows);
  return plugin;
}

inline util::Result<std::shared_ptr<engine::ExtPlugin>> ListHost::load_with(
    std::string_view uid, std::uint32_t max_block, const engine::LoadOptions& options, double sample_rate) {
  if (auto it = failing.find(uid); it != failing.end()) return util::fail(it->second);
  for (const std::string& offered : loadable) {
    if (offered != uid) continue;
    auto plugin = silent_plugin();
    if (auto it = starts_as.find(uid); it != starts_as.end()) plugin->health = it->second;
    loaded.push_back(Load{offered, max_block, options, sample_rate, plugin});
    return std::shared_ptr<engine::ExtPlugin>(plugin);
  }
  return util::fail(std::string(engine::k_no_plugin_host));
}

}  // namespace test
