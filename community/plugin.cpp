/*
 * Runs one sandbox instance as an engine device. Setters store values in atomics and raise dirty
 * flags; `process` takes the instance lock if it is free and enters the sandbox through
 * `run_block`, which sends changed values, then MIDI, then the audio. Saved state and the
 * parameter list are built from the stored values, not from the instance. `reload` swaps in a new
 * instance under the same lock and carries the values over.
 */
#include "community/plugin.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/processor.h"
#include "engine/util/json_depth.h"
#include "sandbox/module.h"

namespace community {

namespace {
// A frame count below this is raised to it, so a tiny engine block does not mean a call per
// handful of samples.
constexpr std::uint32_t k_min_block = 16;

// The floor on the divisor avoids dividing by zero when minimum and maximum are equal; such a
// parameter at its minimum gives 0. In a range of 0 to 20, a value of 5 gives 0.25.
double normalised(double v, const sandbox::ParamDesc& p) {
  return std::clamp((v - p.min) / std::max(p.max - p.min, 1e-12), 0.0, 1.0);
}
}  // namespace

util::Result<std::shared_ptr<Plugin>> Plugin::create(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t max_block, float sample_rate) {
  auto module = sandbox::Module::compile(bytes);
  if (!module) return util::fail(module.error());
  // The raised size is also what the plugin stores, so `reload` starts its new instance with the
  // same limit.
  const std::uint32_t block = std::max(max_block, k_min_block);
  auto instance = (*module)->instantiate(block, sample_rate);
  if (!instance) return util::fail(instance.error());
  // A copy of its own lets the plugin read the description without the instance lock, even while
  // `reload` swaps the instance.
  sandbox::Desc desc = (*instance)->desc();
  return std::make_shared<Plugin>(std::move(desc), std::move(*module), std::move(*instance), block,
                                  sample_rate);
}

// The vectors are sized from `desc_`, since `desc` has been moved from by then; `desc_` must stay
// declared before them. Atomics cannot be moved, so the vectors keep this size for good.
Plugin::Plugin(sandbox::Desc desc, std::shared_ptr<const sandbox::Module> module,
               std::unique_ptr<sandbox::Instance> instance, std::uint32_t block, float sample_rate)
    : desc_(std::move(desc)),
      values_(desc_.params.size()),
      dirty_(desc_.params.size()),
      module_(std::move(module)),
      block_(block),
      sample_rate_(sample_rate),
      instance_(std::move(instance)) {
  // The defaults are stored without a dirty flag, so nothing is sent to the instance until a value
  // is set.
  for (std::size_t i = 0; i < desc_.params.size(); ++i)
    values_[i].store(std::bit_cast<std::uint32_t>(static_cast<float>(desc_.params[i].default_value)));
}

Plugin::~Plugin() = default;

float Plugin::value(std::size_t index) const noexcept {
  return std::bit_cast<float>(values_[index].load(std::memory_order_acquire));
}

float Plugin::set_real(std::uint32_t index, float value) noexcept {
  if (index >= desc_.params.size()) return 0;
  const sandbox::ParamDesc& p = desc_.params[index];
  if (!std::isfinite(value)) {
    value = static_cast<float>(p.default_value);
  } else {
    // max before min: a parameter whose minimum exceeds its maximum ends at its minimum.
    value = std::max(std::min(value, static_cast<float>(p.max)), static_cast<float>(p.min));
  }
  // Value first, then its flag, then the shared flag. `run_block` clears them from the shared flag
  // down, so a change arriving during its loop is either sent at once or leaves `any_dirty_` set
  // for the next block.
  values_[index].store(std::bit_cast<std::uint32_t>(value), std::memory_order_release);
  dirty_[index].store(true, std::memory_order_release);
  any_dirty_.store(true, std::memory_order_release);
  return value;
}

void Plugin::set_param_rt(std::uint32_t index, double value) noexcept {
  if (index >= desc_.params.size()) return;
  const sandbox::ParamDesc& p = desc_.params[index];
  // Not-a-number is passed on so that `set_real` stores the default. Otherwise 0.25 in a range of
  // 0 to 20 becomes 5, and 1.5 is treated as 1.
  const double v = std::isnan(value) ? value : std::clamp(value, 0.0, 1.0);
  set_real(index, static_cast<float>(p.min + v * (p.max - p.min)));
}

namespace {
// Carries the arguments of `process` through the single `void*` that `run_block` receives; it
// lives on the stack of `process`.
struct Block {
  Plugin* plugin;
  sandbox::Instance* instance;
  std::span<float> left, right;
  const dsp::BlockCtx* ctx;
};
}  // namespace

void Plugin::run_block(void* context) noexcept {
  auto& b = *static_cast<Block*>(context);
  Plugin& self = *b.plugin;
  sandbox::Instance& in = *b.instance;
  if (self.any_dirty_.exchange(false, std::memory_order_acq_rel)) {
    // The running instance describes itself anew and may have fewer parameters than `desc_`; the
    // smaller count keeps the index within both. Flags past it are still cleared.
    const std::size_t count = std::min(self.desc_.params.size(), in.desc().params.size());
    for (std::size_t i = 0; i < self.dirty_.size(); ++i) {
      if (!self.dirty_[i].exchange(false, std::memory_order_acq_rel)) continue;
      if (!in.failed() && i < count) in.set_param(static_cast<std::uint32_t>(i), self.value(i));
    }
  }
  for (const dsp::MidiEvent& e : b.ctx->events) {
    if (in.failed()) break;
    // Only three-byte messages are forwarded; events of any other length are dropped.
    if (e.len == 3) in.midi(e.offset, e.data[0], e.data[1], e.data[2]);
  }
  in.process(b.left, b.right);
}

void Plugin::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept {
  std::unique_lock lock(instance_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // a reset or reload holds it: the block passes unchanged
  Block block{this, instance_.get(), left, right, &ctx};
  instance_->with_entry(&Plugin::run_block, &block);
  // The exchange counts a failure once, in the block that first sees it. If the instance stays
  // failed for 1000 blocks, `faults_` still rises by one, until `reload` clears `faulted_`.
  if (instance_->failed() && !faulted_.exchange(true, std::memory_order_acq_rel))
    faults_.fetch_add(1, std::memory_order_acq_rel);
}

// Unlike `process`, this waits for a block in progress. It leaves `faulted_` as it is, so a plugin
// reported as crashed stays so until a reload.
void Plugin::reset() noexcept {
  std::lock_guard lock(instance_mutex_);
  instance_->reset();
}

std::vector<engine::ExtParam> Plugin::params() {
  std::vector<engine::ExtParam> out;
  out.reserve(desc_.params.size());
  for (std::size_t i = 0; i < desc_.params.size(); ++i) {
    const sandbox::ParamDesc& p = desc_.params[i];
    const float v = value(i);
    out.push_back(engine::ExtParam{static_cast<std::uint32_t>(i), p.name, normalised(v, p),
                                   normalised(p.default_value, p), value_text(v, p.unit), p.unit});
  }
  return out;
}

std::optional<engine::ExtStatus> Plugin::status() {
  engine::ExtStatus s;
  s.isolated = true;
  // The count covers the plugin's whole life and survives a reload, while the crashed state below
  // does not.
  s.crashes = faults_.load(std::memory_order_acquire);
  if (faulted_.load(std::memory_order_acquire)) {
    s.state = engine::ExtState::crashed;
    s.detail = std::string(k_fault_text);
  }
  return s;
}

// Gives compact JSON such as {"params":{"Gain":0.5}}. A value that is not finite is written as
// null, which `set_state` skips because it is not a number.
std::vector<std::uint8_t> Plugin::get_state() {
  // Members in byte order of the names (the object is a sorted map); a name given twice keeps
  // the later parameter's value.
  nlohmann::json params = nlohmann::json::object();
  for (std::size_t i = 0; i < desc_.params.size(); ++i) {
    const float v = value(i);
    params[desc_.params[i].name] =
        std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json();
  }
  const std::string text =
      nlohmann::json{{"params", params}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {text.begin(), text.end()};
}

// Matches parameters by name, so a changed order does not matter. Parameters absent from the state
// keep their current value, and input of the wrong shape changes nothing. Restored values go
// through `set_real`, which clamps them and marks them for the next block.
void Plugin::set_state(std::span<const std::uint8_t> bytes) {
  const auto state =
      util::read_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (state.is_discarded() || !state.is_object() || desc_.params.empty()) return;
  const auto params = state.find("params");
  if (params == state.end() || !params->is_object()) return;
  for (std::size_t i = 0; i < desc_.params.size(); ++i) {
    const auto member = params->find(desc_.params[i].name);
    if (member != params->end() && member->is_number())
      set_real(static_cast<std::uint32_t>(i), static_cast<float>(member->get<double>()));
  }
}

util::Status Plugin::set_program(std::uint32_t index) {
  (void)index;
  return util::fail(std::string(k_no_programs));
}

util::Status Plugin::reload() {
  // Built from the compiled module before the lock is taken, so the audio thread can miss the lock
  // only during the short swap. On failure the old instance stays in place.
  auto fresh = module_->instantiate(block_, sample_rate_);
  if (!fresh) return util::fail(fresh.error());
  sandbox::Instance& in = **fresh;
  struct Push {
    Plugin* self;
    sandbox::Instance* in;
  } push{this, fresh->get()};
  // Sends every stored value, not only the dirty ones, because a new instance knows none of the
  // earlier changes.
  in.with_entry(
      [](void* context) {
        auto& p = *static_cast<Push*>(context);
        const std::size_t count = std::min(p.self->desc_.params.size(), p.in->desc().params.size());
        for (std::size_t i = 0; i < count && !p.in->failed(); ++i)
          p.in->set_param(static_cast<std::uint32_t>(i), p.self->value(i));
      },
      &push);
  {
    std::lock_guard lock(instance_mutex_);
    // The old instance now sits in `fresh` and is destroyed on return, after the lock has been
    // released.
    std::swap(instance_, *fresh);
  }
  // Cleared after the swap: done earlier, a block still running the failed instance would set it
  // again and count a second fault.
  faulted_.store(false, std::memory_order_release);
  return {};
}

std::string value_text(float value, std::string_view unit) {
  // The size alone picks the decimals, so the sign does not matter: -12.34 with "dB" gives "-12.3
  // dB", and 440 with "Hz" gives "440 Hz".
  const float a = std::fabs(value);
  const std::string number = a >= 100  ? fmt::format("{:.0f}", value)
                             : a >= 10 ? fmt::format("{:.1f}", value)
                                       : fmt::format("{:.2f}", value);
  if (unit.empty() || unit == "enum" || unit == "bool") return number;
  return number + " " + std::string(unit);
}

}  // namespace community
