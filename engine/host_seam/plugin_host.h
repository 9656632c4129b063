#pragma once
// The plugin host and a loaded plugin as the engine sees them. The application installs a
// host with Engine::set_plugin_host; until then the engine has none and hosts nothing.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_seam/plugin_info.h"
#include "engine/util/result.h"

namespace dsp {
struct BlockCtx;
}
namespace plugdrive {
class EditorDriver;
}

namespace engine {

// The health of a hosted plugin instance: ok; it (or its helper process) crashed; it stopped
// answering; it is held back because its loading crashed.
enum class ExtState : std::uint8_t { ok, crashed, unresponsive, held };

struct ExtStatus {
  ExtState state = ExtState::ok;
  bool isolated = false;             // runs in its own helper process
  std::uint32_t crashes = 0;         // in this session
  std::uint64_t missed_blocks = 0;   // blocks that went out without it because it answered late
  std::optional<std::uint32_t> pid;  // the helper process, when there is one
  std::string detail;                // why, in words; may be empty
};

// One parameter of a hosted plugin instance.
struct ExtParam {
  std::uint32_t index = 0;
  std::string name;
  double value = 0;  // normalised 0..1, as are the default
  double default_value = 0;
  std::string text;   // the current value as the plugin shows it
  std::string label;  // its unit; may be empty
};

class ExtPlugin;

// How a plugin is to be loaded.
struct LoadOptions {
  std::string name;     // the display name; empty: the host's listed name
  bool isolate = true;  // in its own helper process
};

// The error text of a host asked for a plugin of a kind it cannot load at all (a host that
// answers only some uids, or one without the plugin formats behind it). The engine then
// reports the plugin host as missing rather than the plugin as broken.
inline constexpr std::string_view k_no_plugin_host = "no plugin host";

// The error texts of a host or plugin asked for something it does not offer.
inline constexpr std::string_view k_no_scan = "this plugin host cannot scan";
inline constexpr std::string_view k_no_restart = "the plugin host offers no restart";

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // The scanned plugins in the host's order; empty when nothing was scanned.
  virtual std::vector<host::PluginInfo> list() = 0;
  // Command thread, without the engine lock: a scan can take minutes. The new plugin list.
  virtual util::Result<std::vector<host::PluginInfo>> scan() { return util::fail(std::string(k_no_scan)); }
  // As scan, but over the files that failed before: all of them with `retry_failed`, and the
  // ones whose name contains `retry` when it is given.
  virtual util::Result<std::vector<host::PluginInfo>> rescan(bool retry_failed,
                                                             std::optional<std::string_view> retry) {
    (void)retry_failed, (void)retry;
    return util::fail(std::string(k_no_scan));
  }
  // Command thread. The host's report on itself; its "fail" list names the files that
  // crashed or hung while scanned. An empty object by default.
  virtual nlohmann::json status();
  // Command thread, under the engine lock; may block for the length of the load (a helper
  // process start). A new running instance of `uid`, or the reason it could not be loaded.
  virtual util::Result<std::shared_ptr<ExtPlugin>> load_with(std::string_view uid, std::uint32_t max_block,
                                                             const LoadOptions& options, double sample_rate) {
    (void)uid, (void)max_block, (void)options, (void)sample_rate;
    return util::fail(std::string(k_no_plugin_host));
  }
  // Command thread, without the engine lock; may block for the length of a load. Loads an
  // instance as load_with would, puts `state` into it and keeps it for the next load_with with
  // the same arguments, which then answers it at once: a load under the engine lock then waits
  // for no plugin start and no main-thread work. One instance is kept at a time; a failed load
  // keeps nothing (load_with reports it). A host that cannot keep one ignores the call.
  virtual void prepare(std::string_view uid, std::uint32_t max_block, const LoadOptions& options,
                       double sample_rate, std::span<const std::uint8_t> state) {
    (void)uid, (void)max_block, (void)options, (void)sample_rate, (void)state;
  }
};

class ExtPlugin {
 public:
  virtual ~ExtPlugin() = default;
  // Audio thread: the arguments of dsp::Processor::process, unchanged.
  virtual void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept = 0;
  virtual void reset() noexcept = 0;
  virtual void set_offline(bool offline) noexcept = 0;
  // Audio thread safe.
  virtual void set_param_rt(std::uint32_t index, double value) noexcept = 0;
  // Command thread: a value a command sets. A plugin in its own process takes it down the
  // line its reads use, so params() after it lists it; elsewhere it is set_param_rt.
  virtual void set_param(std::uint32_t index, double value) { set_param_rt(index, value); }
  // Samples of latency the plugin reports now; may change while it runs.
  virtual std::uint32_t latency() const noexcept = 0;
  virtual std::vector<ExtParam> params() = 0;
  // Command thread. The 0..1 value a typed text ("-18 dB", "Dark") stands for in parameter
  // `index`, as the plugin reads it; none when it reads no value there (or cannot read texts).
  virtual std::optional<double> value_for_text(std::uint32_t index, std::string_view text) {
    (void)index, (void)text;
    return std::nullopt;
  }
  virtual std::optional<ExtStatus> status() = 0;
  // Command thread. The plugin's whole state as its format saves it, and putting such bytes
  // back. A plugin without a state of its own answers no bytes and ignores what it is given.
  virtual std::vector<std::uint8_t> get_state() { return {}; }
  virtual void set_state(std::span<const std::uint8_t> bytes) { (void)bytes; }
  // Command thread, without the engine lock; may block while the plugin restarts. Starts the
  // plugin again with its last settings (the way out of a crash or a hang).
  virtual util::Status reload() { return util::fail(std::string(k_no_restart)); }
  // Command thread. Opens the plugin's own window under `title`; a plugin without a window
  // does nothing.
  virtual void show_editor(std::string_view title) { (void)title; }
  // Command thread. What drives the plugin's own window out of sight (opening, capturing,
  // input); none for a plugin whose kind cannot drive its window.
  virtual std::shared_ptr<plugdrive::EditorDriver> editor_driver() { return nullptr; }
};

}  // namespace engine
