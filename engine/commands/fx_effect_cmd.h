#pragma once
// "fx_effect": what one device really does to its track, bus or the master, measured by
// rendering the target with the device working and bypassed and comparing the two window by
// window and band by band. The device's bypass flag is switched for the renders and put
// back; the project is left as it was and no undo step is kept.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace fx_effect_cmd {

// dB, with the device minus without it.
struct Changes {
  double overall = 0.0;
  double loud = 0.0;   // the loudest tenth of the playing windows
  double quiet = 0.0;  // the quietest tenth
};

// Mean square of both channels per 100 ms window.
std::vector<double> window_powers(std::span<const float> left, std::span<const float> right,
                                  float sample_rate);

// None with fewer than 10 playing windows in `before`.
std::optional<Changes> changes(std::span<const double> before, std::span<const double> after);

commands::CmdResult measure(engine::Engine& engine, const commands::Json& args);

::commands::CommandList command_list();

}  // namespace fx_effect_cmd
