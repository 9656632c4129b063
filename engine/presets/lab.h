#pragma once
// What the preset side measures with a plugin the preset lab opened: probe renders, the heard
// descriptors of the loaded preset, a short sound print, the wait until a fresh load has
// settled, and the check of whether presets of one kind reach the plugin at all. Offline, on
// the calling thread (lab, indexer and command threads), never the audio thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/presets/descriptors.h"
#include "engine/presets/signals.h"
#include "engine/presets/store.h"
#include "engine/util/result.h"

namespace engine {
class ExtPlugin;
}

namespace presets {

class LabPlugin;

// The longest wait of `settle`: TEMBRIX_PRESET_SETTLE_MS (digits, one leading "+" allowed),
// read anew on every call; 3000 ms otherwise.
std::chrono::milliseconds settle_max();

// A plugin's parameter values in index order, as `settle` reads them.
std::vector<float> t_params(LabPlugin& plugin);
std::vector<float> t_params(engine::ExtPlugin& plugin);

// Waits until a load has shown in the parameters and they stopped moving, at most `maximum`
// from the start; the last values read.
std::vector<float> settle(const std::function<std::vector<float>()>& read, const std::vector<float>& before,
                          std::chrono::milliseconds maximum);
template <class Plugin>
std::vector<float> settle(Plugin& plugin, const std::vector<float>& before,
                          std::chrono::milliseconds maximum) {
  return settle([&plugin] { return t_params(plugin); }, before, maximum);
}

}  // namespace presets

namespace presets::lab {

using Stereo = std::pair<std::vector<float>, std::vector<float>>;

// One probe rendered through the plugin in blocks of 512 frames, after a reset.
util::Result<Stereo> render(LabPlugin& plugin, const signals::Probe& probe);
// The heard descriptors of what the plugin holds now, from its probes.
util::Result<descriptors::Desc> hear(LabPlugin& plugin, double sample_rate);
// A level profile of one short probe render.
util::Result<std::vector<float>> sound_print(LabPlugin& plugin, double sample_rate);
// The mean absolute dB difference of two prints (values below -100 dB, and NaN, count as -100).
float print_difference(std::span<const float> p, std::span<const float> q);

// One way of putting one preset into the plugin.
struct Trial {
  std::string name;
  struct Program {
    std::uint32_t index = 0;
  };
  std::variant<std::vector<std::uint8_t>, Program, std::vector<float>> load;  // state, program, parameters
};

// Whether loading any of the trials audibly changes the plugin; the first that does decides.
// The plugin is put back after every trial.
util::Result<store::Check> check_preset(LabPlugin& plugin, const std::vector<Trial>& trials, bool stop_early,
                                        double sample_rate);

}  // namespace presets::lab
