#pragma once
// The preset lab's plugin interfaces: the opener that tells which installed plugins exist,
// which must not be opened and opens one, and one plugin it opened. The lab renders offline
// on its own threads; none of these calls comes from the audio thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/host_seam/plugin_info.h"
#include "engine/host_seam/programs.h"
#include "engine/util/result.h"

namespace plugdrive {
class EditorDriver;
}

namespace presets {

// The factory programs of a plugin: the current one (-1: none) and their names.
using LabPrograms = engine::ExtPrograms;

// One plugin opened by the lab.
class LabPlugin {
 public:
  virtual ~LabPlugin() = default;
  virtual bool is_instrument() const = 0;
  // Both buffers are processed in place.
  virtual util::Status process(std::span<float> left, std::span<float> right,
                               std::span<const dsp::MidiEvent> events) = 0;
  virtual void reset() = 0;
  // Normalised 0..1, in parameter index order.
  virtual util::Result<std::vector<float>> param_values() = 0;
  virtual void set_param(std::uint32_t index, float value) = 0;
  virtual util::Result<std::vector<std::uint8_t>> get_state() = 0;
  virtual util::Status set_state(std::span<const std::uint8_t> bytes) = 0;
  virtual util::Result<LabPrograms> programs() = 0;
  virtual util::Status set_program(std::uint32_t index) = 0;
  // Present when the plugin crashed, started another program or opened a window of its own;
  // it has then been stopped.
  virtual std::optional<std::string> trouble() = 0;
  virtual std::shared_ptr<plugdrive::EditorDriver> editor_driver() = 0;
};

// The lab's opener of installed plugins.
class PresetHost {
 public:
  virtual ~PresetHost() = default;
  virtual std::vector<host::PluginInfo> plugins() = 0;
  // Present: the lab must not open `uid`, and shows this reason.
  virtual std::optional<std::string> refused(std::string_view uid) = 0;
  virtual util::Result<std::shared_ptr<LabPlugin>> open(std::string_view uid, std::uint32_t block,
                                                        double sample_rate) = 0;
};

}  // namespace presets
