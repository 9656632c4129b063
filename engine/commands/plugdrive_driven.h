#pragma once
// The plugin whose own editor window is driven, found on a track, and what driving it does
// to the project: one gesture with the parameter changes it caused, and the plugin's state
// taken into the project as one undo step afterwards. Command threads, never the audio
// thread; nothing here holds the engine lock while a window is driven.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/plugin.h"
#include "engine/plugdrive/drive.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
class ExtPlugin;
struct EngineState;
}  // namespace engine
namespace presets {
class LabPlugin;
}

namespace plugdrive {

class EditorDriver;

// The plugin being driven: the running instance of a track's VST3 device (with the track it
// sits on and its device record), or a plugin the preset lab opened by itself.
struct Driven {
  std::string name;    // the display name
  std::string target;  // the track id; empty for a lab instance
  model::Plugin record;
  std::shared_ptr<engine::ExtPlugin> plugin;
  std::shared_ptr<presets::LabPlugin> lab;

  // The saved state; a lab instance may fail with its text, a track's instance does not.
  util::Result<std::vector<std::uint8_t>> get_state() const;
  util::Status set_state(const std::vector<std::uint8_t>& bytes) const;
  // Normalised 0..1 values in parameter index order, with the names where known.
  util::Result<std::vector<std::pair<std::string, double>>> params() const;
  // None when the plugin's kind cannot drive its window.
  std::shared_ptr<EditorDriver> driver() const;
};

// The track's VST3 device: its instrument when that is hosted, else its one hosted effect;
// with `plugin` the device of that id or name on the track. Caller holds the engine lock.
// Errors: "no such track", "'<name>' is built in: its controls are all parameters (fx_params
// / fx_set)", "that track has several VST3/AU plugins — say which with `plugin`", "that
// track has no VST3/AU plugin", and the lookup's own for a `plugin` not on the track.
util::Result<std::pair<std::string, model::Plugin>> plugin_on_track(const engine::EngineState& state,
                                                                    std::string_view track,
                                                                    std::optional<std::string_view> plugin);

// The same with its running instance; takes the engine lock itself. Adds "'<device name>' is
// not running" when the device has no live instance.
util::Result<Driven> on_track(engine::Engine& engine, std::string_view track,
                              std::optional<std::string_view> plugin);

// The driven plugin's window opened for driving (out of sight where its host can) and its size
// in points; the errors of ::plugdrive::open for its driver and display name.
util::Result<Size> open(const Driven& driven);

// What one gesture did: the parameters it moved, whether the saved state differs after it,
// and how many pop-up menus are open after it.
struct Change {
  struct Param {
    std::uint32_t index = 0;
    std::string name;
    double from = 0, to = 0;
  };
  std::vector<Param> params;
  bool state_changed = false;
  std::size_t menus_open = 0;
};

// One gesture on the driven plugin's open window, then its parameters read every 60 ms until
// one moved or `wait_ms` passed. "click", "double_click" and "right_click" take `x`, `y` in
// window points; "scroll" takes `x`, `y` as fractions of the window (clamped to 0..1) and
// `dy` in wheel lines, negative scrolling down; every other gesture goes to the driver as
// given. Errors: "this plugin's window cannot be driven here" without a driver, the driver's
// own, and "<plugin> <stray window text>; nothing more was done" when the plugin opened a
// window of its own meanwhile.
util::Result<Change> gesture(const Driven& driven, const nlohmann::json& args, std::uint32_t wait_ms);

// The running plugin's present state taken into the project as one undoable edit, after its
// window was driven: undo brings back `before` (the state it had before the driving began)
// and puts it into the plugin. Whether an undo step was made; "the plugin is not running"
// without a live instance. Takes the engine lock itself.
util::Result<bool> commit(engine::Engine& engine, std::string_view device_id,
                          const std::vector<std::uint8_t>& before);

}  // namespace plugdrive
