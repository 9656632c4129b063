#pragma once
// Stand-ins for the plugin host and a hosted plugin, for tests of what the engine, the
// commands and export do with hosted devices, without a real plugin format behind them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/host_seam/plugin_host.h"

namespace test {

// A host whose scan found exactly `plugins`.
class ListHost : public engine::PluginHost {
 public:
  explicit ListHost(std::vector<host::PluginInfo> plugins = {}) : plugins_(std::move(plugins)) {}
  std::vector<host::PluginInfo> list() override { return plugins_; }

 private:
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
// latency the test gives it and remembers every value sent to it.
class SilentPlugin : public engine::ExtPlugin {
 public:
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
  void set_offline(bool) noexcept override {}
  void set_param_rt(std::uint32_t index, double value) noexcept override { sent.emplace_back(index, value); }
  std::uint32_t latency() const noexcept override { return delay.load(); }
  std::vector<engine::ExtParam> params() override { return rows; }
  std::optional<engine::ExtStatus> status() override { return health; }

  std::vector<engine::ExtParam> rows;
  std::optional<engine::ExtStatus> health = engine::ExtStatus{};
  std::atomic<std::uint32_t> delay{0};
  std::vector<std::pair<std::uint32_t, double>> sent;
};

inline std::shared_ptr<SilentPlugin> silent_plugin(
    std::optional<engine::ExtStatus> health = engine::ExtStatus{}, std::vector<engine::ExtParam> rows = {}) {
  auto plugin = std::make_shared<SilentPlugin>();
  plugin->health = std::move(health);
  plugin->rows = std::move(rows);
  return plugin;
}

}  // namespace test
