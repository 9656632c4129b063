#pragma once
// A VST3 plugin loaded in the application process, as the engine runs it. The audio path
// calls the native layer directly on the engine's audio thread; the control operations go
// through the host wrapper, which runs them on the main thread.

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/host_seam/programs.h"
#include "engine/plugdrive/editor_driver.h"
#include "host/plugin.h"

namespace plugins {

class Hosted final : public engine::ExtPlugin,
                     public plugdrive::EditorDriver,
                     public engine::ExtProgramList,
                     public std::enable_shared_from_this<Hosted> {
 public:
  explicit Hosted(std::shared_ptr<host::Plugin> plugin);

  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) noexcept override;
  void set_param_rt(std::uint32_t index, double value) noexcept override;
  std::uint32_t latency() const noexcept override;
  std::vector<engine::ExtParam> params() override;
  std::optional<double> value_for_text(std::uint32_t index, std::string_view text) override;
  std::optional<engine::ExtStatus> status() override;
  std::vector<std::uint8_t> get_state() override;
  void set_state(std::span<const std::uint8_t> bytes) override;
  util::Status reload() override;
  // Errors are printed ("tembrix: plugin window: ..."), not returned.
  void show_editor(std::string_view title) override;
  std::shared_ptr<plugdrive::EditorDriver> editor_driver() override;
  // The plugin already holds `bytes`: the next set_state, when it brings the same bytes, has
  // nothing to do and does not wait for the main thread.
  void expect_state(std::span<const std::uint8_t> bytes);

  // The plugin's factory programs, through the wrapper.
  util::Result<engine::ExtPrograms> programs() override;
  util::Status set_program(std::uint32_t index) override;

  // The editor driver: the wrapper's editor operations in this process.
  util::Status open_quiet(std::string_view title) override;
  void close_quiet() override;
  util::Result<plugdrive::Shot> capture(bool text_wanted, double scale) override;
  util::Result<nlohmann::json> input(const nlohmann::json& gesture) override;
  // The wrapper's list with an empty "stray": a plugin inside the application has no
  // process of its own whose windows could stray.
  util::Result<nlohmann::json> windows() override;

  const std::shared_ptr<host::Plugin>& plugin() const noexcept { return plugin_; }

 private:
  std::shared_ptr<host::Plugin> plugin_;
  bool instrument_;
  std::mutex expected_mutex_;
  std::optional<std::vector<std::uint8_t>> expected_state_;  // taken by the next set_state
};

// What reload answers for a plugin inside the application.
inline constexpr const char* k_cannot_restart =
    "this plugin runs inside the app and cannot be restarted on its own";

// A capture as the editor driver hands it on, with the text boxes when there are any.
plugdrive::Shot to_drive_shot(host::editor::EditorShot shot,
                              std::optional<std::vector<host::editor::TextBox>> texts);

// Plugin rows as the engine lists them: the automatable ones only.
std::vector<engine::ExtParam> to_ext_params(const std::vector<host::ParamInfo>& list);

}  // namespace plugins
