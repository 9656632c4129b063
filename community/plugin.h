#pragma once
// One opened community plugin: a sandbox instance playing as an engine device. Parameter
// values live in atomics and reach the instance at the start of the next block; the audio
// thread only tries the instance lock and lets a block pass unchanged when it is held.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/host_seam/plugin_host.h"
#include "engine/host_seam/programs.h"
#include "sandbox/desc.h"

namespace sandbox {
class Module;
class Instance;
}  // namespace sandbox

namespace community {

inline constexpr std::string_view k_no_programs = "this plugin has no program list";

// The status text of a plugin whose instance failed.
inline constexpr std::string_view k_fault_text =
    "The plugin hit a fault and was muted. Reload it to start it again.";

class Plugin final : public engine::ExtPlugin, public engine::ExtProgramList {
 public:
  // Compiles and starts the module for at least 16 frames per call; the sandbox's text when it
  // cannot.
  static util::Result<std::shared_ptr<Plugin>> create(std::span<const std::uint8_t> bytes,
                                                      std::uint32_t max_block, float sample_rate);
  ~Plugin() override;

  const sandbox::Desc& desc() const noexcept { return desc_; }
  // Any thread, never waits: stores a value in the parameter's own units (clamped into its
  // range; not a finite number: its default) for the next block. An index out of range is
  // ignored (0 is returned).
  float set_real(std::uint32_t index, float value) noexcept;

  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) noexcept override { (void)offline; }
  // A normalised value 0..1 (clamped; not a number: the default).
  void set_param_rt(std::uint32_t index, double value) noexcept override;
  std::uint32_t latency() const noexcept override { return desc_.latency; }
  std::vector<engine::ExtParam> params() override;
  std::optional<engine::ExtStatus> status() override;
  std::vector<std::uint8_t> get_state() override;
  void set_state(std::span<const std::uint8_t> bytes) override;
  util::Status reload() override;
  // A community plugin has no program list: current -1 and no names; choosing one is the
  // error k_no_programs.
  util::Result<engine::ExtPrograms> programs() override { return engine::ExtPrograms{}; }
  util::Status set_program(std::uint32_t index) override;

  Plugin(sandbox::Desc desc, std::shared_ptr<const sandbox::Module> module,
         std::unique_ptr<sandbox::Instance> instance, std::uint32_t block, float sample_rate);

 private:
  static void run_block(void* block) noexcept;
  float value(std::size_t index) const noexcept;

  sandbox::Desc desc_;
  std::vector<std::atomic<std::uint32_t>> values_;  // the bits of each 32-bit value
  std::vector<std::atomic<bool>> dirty_;
  std::atomic<bool> any_dirty_{false};
  std::shared_ptr<const sandbox::Module> module_;
  std::uint32_t block_;
  float sample_rate_;
  std::mutex instance_mutex_;  // the audio thread only tries it
  std::unique_ptr<sandbox::Instance> instance_;
  std::atomic<std::uint32_t> faults_{0};
  std::atomic<bool> faulted_{false};
};

// The value of a parameter as text: no decimals from 100 up, one from 10, else two; then one
// space and the unit, unless the unit is empty, "enum" or "bool".
std::string value_text(float value, std::string_view unit);

}  // namespace community
