#pragma once
// One VST3 plugin loaded in this process, callable from any thread: every call JUCE or the
// plugin wants on the main thread is carried there (host/main_jobs.h). The audio path does
// not use these methods; it calls the native layer on handle() directly.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"
#include "host/editor.h"

struct AhPlugin;

namespace host {

struct ParamInfo {
  std::uint32_t index = 0;
  std::string name;
  float value = 0;  // normalised 0..1, as is the default
  float default_value = 0;
  std::string text;
  std::string label;
  bool automatable = false;
  bool discrete = false;
  std::int32_t steps = 0;
};

struct Programs {
  std::int32_t current = -1;  // -1: the plugin has no programs
  std::vector<std::string> names;
};

struct LoadedInfo {
  std::string name;
  std::string vendor;
  bool is_instrument = false;
  std::uint32_t main_inputs = 0;
  std::uint32_t main_outputs = 0;
  bool has_editor = false;
  bool accepts_midi = false;
};

// A plugin uid split into what the native layer loads: "VST3|<unique id>|<deprecated id>|
// <file>|<name>" with both ids in hexadecimal; the name may hold "|". Audio Units ("AU|...")
// are recognised so that their uids get the right answer on a system without them.
struct UidParts {
  std::string format;  // "VST3" or "AudioUnit"
  std::string file;
  std::string name;
  std::uint32_t unique_id = 0;
  std::uint32_t deprecated_id = 0;
};
util::Result<UidParts> parse_uid(std::string_view uid);

// Largest block a plugin is prepared for; 0 counts as 1.
std::uint32_t limit_block(std::uint32_t block);

// A JSON text whose objects must not give a key twice ("duplicate field `<key>`"), else the
// reader's message.
util::Result<nlohmann::json> read_json_strict(std::string_view text);

// Readers of the native layer's JSON texts; the error names the first fault.
util::Result<std::vector<ParamInfo>> read_params(std::string_view json);
util::Result<Programs> read_programs(std::string_view json);
util::Result<LoadedInfo> read_loaded_info(std::string_view json);

// The parameter list as the helper process sends it: one object per parameter, its keys in
// the order above (index, name, value, default, text, label, automatable, discrete, steps);
// a value or default that is not finite is written as null.
nlohmann::ordered_json params_json(const std::vector<ParamInfo>& list);

class Plugin {
 public:
  // Any thread; the load runs on the main thread. The error reads "<uid>: <reason>".
  static util::Result<std::shared_ptr<Plugin>> load(std::string_view uid, std::uint32_t block,
                                                    double sample_rate);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  std::vector<ParamInfo> params();
  // The 0..1 value a typed text stands for in parameter `index`, read by the plugin
  // (ah_plugin_value_for_text); none when nothing reads it. Runs on the main thread.
  std::optional<float> value_for_text(std::uint32_t index, std::string_view text);
  void prepare(std::uint32_t block, double sample_rate);
  Programs programs();
  std::vector<std::uint8_t> get_state();
  void set_state(std::span<const std::uint8_t> bytes);
  util::Status set_program(std::uint32_t index);

  // The editor (host/editor.h): any thread; each call runs on the main thread and waits.
  // Show opens the user's titled window; open_quiet opens the editor out of the user's
  // sight for capture and input. Their error: "<name>: could not open the editor".
  util::Status show_editor(std::string_view title);
  void hide_editor();
  bool editor_visible();
  util::Status editor_open_quiet(std::string_view title);
  void editor_close_quiet();
  // The scale is clamped to 0.25..3 by the driver; a blank capture is still a capture.
  util::Result<editor::EditorShot> editor_capture(double scale);
  // The driver's reply to a gesture ({"ok": true, ...}), or its error.
  util::Result<nlohmann::json> editor_input(const nlohmann::json& gesture);
  // The driver's window list, or JSON null when its reply cannot be read.
  nlohmann::json editor_windows();

  const std::string& uid() const noexcept { return uid_; }
  const LoadedInfo& info() const noexcept { return info_; }
  const std::vector<ParamInfo>& loaded_params() const noexcept { return params_; }
  AhPlugin* handle() const noexcept { return handle_; }

 private:
  Plugin() = default;
  std::string uid_;
  LoadedInfo info_;
  std::vector<ParamInfo> params_;
  AhPlugin* handle_ = nullptr;
};

}  // namespace host
