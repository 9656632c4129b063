#pragma once
// The audio settings window hosted by the frame loop: the current device settings and the
// choices the last device report offers, and the commands a change sends. Main thread.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/audio_watch.h"

namespace app::app {

struct App;

// The audio settings window's own state: shown, the output check, the last `audio_devices`
// result kept whole, the MIDI input names, and whether a refresh of both is in flight.
struct AudioState {
  bool audio_open = false;
  AudioWatch audio_watch;
  nlohmann::json audio_devices;
  std::vector<std::string> midi_inputs;
  bool device_lists_requested = false;
};
AudioState& audio_state(App& app);
const AudioState& audio_state(const App& app);

// The names of a report list: its text elements, and the "name" of its object elements.
std::vector<std::string> collect_names(const nlohmann::json& list);

// What the window shows, read from an `audio_devices` result.
struct AudioChoices {
  std::string driver;  // a driver id
  std::string output;
  std::string input;  // empty: no input
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;  // none: the device's default
  std::vector<std::string> drivers;          // driver ids
  std::vector<std::string> outputs, inputs;
  std::vector<std::uint32_t> sample_rates, buffer_sizes;  // of the current output device
  bool control_panel = false;                             // the driver has its own panel
};
AudioChoices audio_choices(const nlohmann::json& report);

// Shows the window while the audio toggle is on: anchored by its top-right corner 12 points
// left of the window's right edge (392 while the assistant panel shows) and 56 below the top.
// A changed driver, device, rate or size sends "audio_configure" on a one-shot thread; the
// driver's panel button sends "audio_control_panel"; both reply to the audio-setup handler.
void audio_settings_window(App& app, float window_width);

}  // namespace app::app
