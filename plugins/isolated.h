#pragma once
// A VST3 plugin run in its own helper process: a crash takes only the helper down. The
// plugin is then switched off (an instrument goes silent, an effect passes its input), the
// crash is counted, logged and reported, and reload starts a new helper with the last state.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/host_seam/programs.h"
#include "engine/plugdrive/editor_driver.h"

namespace host::isolate::client {
class RemotePlugin;
struct ExitInfo;
}  // namespace host::isolate::client

namespace plugins {

namespace crashlog {
class CrashLog;
}

namespace isolated {

// The plugin helper executable, when there is one.
std::optional<std::filesystem::path> helper_path();

// The share of a block's duration the engine waits for a helper: $TEMBRIX_ISOLATE_BUDGET
// limited to 0.05..0.95, else 0.5.
double budget();

class Isolated final : public engine::ExtPlugin,
                       public plugdrive::EditorDriver,
                       public engine::ExtProgramList,
                       public std::enable_shared_from_this<Isolated> {
 public:
  // Starts the helper and loads the plugin; a plugin whose loading crashed (now, or twice in
  // a row before) comes back switched off, with a status that says so.
  static util::Result<std::shared_ptr<Isolated>> open(std::string_view uid, std::string_view name,
                                                      bool instrument, std::uint32_t max_block,
                                                      std::shared_ptr<crashlog::CrashLog> crashes,
                                                      double sample_rate);
  ~Isolated() override;

  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) noexcept override;
  void set_param_rt(std::uint32_t index, double value) noexcept override;
  void set_param(std::uint32_t index, double value) override;
  std::uint32_t latency() const noexcept override;
  std::vector<engine::ExtParam> params() override;
  // Through the helper; none while it is down.
  std::optional<double> value_for_text(std::uint32_t index, std::string_view text) override;
  std::optional<engine::ExtStatus> status() override;
  std::vector<std::uint8_t> get_state() override;
  void set_state(std::span<const std::uint8_t> bytes) override;
  util::Status reload() override;
  // Errors are printed ("tembrix: ..."), not returned.
  void show_editor(std::string_view title) override;
  std::shared_ptr<plugdrive::EditorDriver> editor_driver() override;

  // The factory programs, through the helper; none (current -1) while it is down or does
  // not answer. set_program fails with "'<name>' is not running" without a helper.
  util::Result<engine::ExtPrograms> programs() override;
  util::Status set_program(std::uint32_t index) override;

  // The editor driver, through the helper. Each needs a running helper, else fails with
  // "'<name>' is not running; reload it first" (close_quiet then does nothing, windows
  // answers null).
  util::Status open_quiet(std::string_view title) override;
  void close_quiet() override;
  util::Result<plugdrive::Shot> capture(bool text_wanted, double scale) override;
  util::Result<nlohmann::json> input(const nlohmann::json& gesture) override;
  util::Result<nlohmann::json> windows() override;

  // The running helper link, for tests and benchmarks; null while the plugin is down.
  std::shared_ptr<host::isolate::client::RemotePlugin> link() const;
  // The identifier of the hosted plugin, as fx_add records it in the device's type.
  const std::string& uid() const noexcept { return uid_; }
  // Test hook: the helper process crashes on its `rounds`-th audio round from now.
  void debug_crash_in(std::uint32_t rounds);

 private:
  struct Vero;  // what the exit hook shares: status, crash count
  Isolated() = default;
  util::Status start();
  // The exit hook's body (link thread): a helper that ended on its own after loading is a
  // crash, counted, logged and shown in the status.
  static void report_crash(Vero& vero, const std::shared_ptr<crashlog::CrashLog>& crashes,
                           const std::string& uid, const std::string& name,
                           const host::isolate::client::ExitInfo& exit);
  // The link while its helper runs; null otherwise.
  std::shared_ptr<host::isolate::client::RemotePlugin> running_link() const;
  std::string not_running() const;

  std::string uid_, name_;
  std::atomic<bool> instrument_{false};  // replaced by each load; read on the audio thread
  std::uint32_t max_block_ = 1024;
  double sample_rate_ = 48000;
  std::shared_ptr<crashlog::CrashLog> crashes_;
  std::shared_ptr<Vero> vero_;
  std::mutex reload_mutex_;
  mutable std::mutex link_mutex_;  // guards link_ and retired_ (never taken on the audio thread)
  std::shared_ptr<host::isolate::client::RemotePlugin> link_;
  std::vector<std::shared_ptr<host::isolate::client::RemotePlugin>> retired_;  // freed at the next reload
  std::atomic<host::isolate::client::RemotePlugin*> live_{nullptr};            // what the audio thread runs
  std::atomic<bool> offline_{false};
  std::mutex state_mutex_;
  std::optional<std::vector<std::uint8_t>> saved_state_;
  std::mutex params_mutex_;  // params_ is replaced by a reload while another thread reads it
  std::vector<engine::ExtParam> params_;
};

// Every isolated plugin of this process that is still alive (entries of instances that are
// gone are pruned). Any thread.
std::vector<std::shared_ptr<Isolated>> instances();

}  // namespace isolated
}  // namespace plugins
