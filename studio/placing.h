#pragma once
// The studio plugin on a track: where its device is, placing it the first time a build is
// seen and swapping each new build in afterwards, and setting its knobs for a panel picture.
// Main thread; each engine command blocks while it runs.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace studio {

// "tmb:" and the slug.
std::string device_type(const std::string& slug);

struct FoundDevice {
  std::string track;
  std::string device;
  bool operator==(const FoundDevice&) const = default;
};
// The first track holding a device of that type: its effect chain first, then its instrument.
std::optional<FoundDevice> find_studio_device(const model::Project& project, const std::string& type);

struct Placed {
  std::optional<std::string> error;  // the last command's error text
  std::optional<FoundDevice> device;
};
// Loads a new build of the plugin in `folder`: placed on a track the first time, swapped in
// where it is afterwards. `name` is the plugin's name, `selected_track` the window's selected
// track. A plugin.wasm whose digest is not the one the studio recorded after the sandbox took
// it is not loaded.
Placed place_build(engine::Engine& engine, const std::filesystem::path& folder, const std::string& slug,
                   const std::string& name, bool instrument,
                   const std::optional<std::string>& selected_track);

// Knob values in the parameters' own units to the "params" object of fx_set (0..1); empty
// when no entry names a parameter of the plugin.
nlohmann::json normalised_params(const nlohmann::json& settings, const std::string& type);

}  // namespace studio
