/*
 * Forwards the chain's audio, reset, latency and offline calls straight to a shared plugin
 * instance, keeping no state besides that pointer, which must not be null.
 */
#pragma once
// Runs a hosted plugin as a device in a chain, like a built-in device.

#include <memory>

#include "engine/dsp/processor.h"
#include "engine/host_seam/plugin_host.h"

namespace engine {

class ExtProc final : public dsp::Processor {
 public:
  explicit ExtProc(std::shared_ptr<ExtPlugin> plugin) : plugin_(std::move(plugin)) {}

  // Nothing to do: the sample rate and block size went to the host's load_with when the instance
  // was loaded.
  void prepare(float sample_rate, std::uint32_t max_block) override {
    (void)sample_rate;
    (void)max_block;
  }
  // Named parameters are dropped; values reach the plugin by index, through set_param_index.
  void set_params(const dsp::ParamMap& params) noexcept override { (void)params; }
  void set_param_index(std::uint32_t index, double value) noexcept override {
    plugin_->set_param_rt(index, value);
  }
  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override {
    plugin_->process(left, right, ctx);
  }
  void reset() noexcept override { plugin_->reset(); }
  std::uint32_t latency() const noexcept override { return plugin_->latency(); }
  void set_offline(bool offline) noexcept override { plugin_->set_offline(offline); }

  const std::shared_ptr<ExtPlugin>& plugin() const noexcept { return plugin_; }

 private:
  std::shared_ptr<ExtPlugin> plugin_;
};

}  // namespace engine
