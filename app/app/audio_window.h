#pragma once
// The "Audio and MIDI" window hosted by the frame loop: the driver, output and input device,
// sample rate and buffer size of the last device report, the measured latency, the MIDI inputs,
// the learned controls and the output check. The window never changes the set-up itself: a
// choice fills the arguments of one "audio_configure" that the frame loop sends. Main thread.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/audio_watch.h"
#include "app/features/views/view_io.h"

namespace app::app {

struct App;

// The audio settings window's own state: shown, the output check, the last `audio_devices`
// result kept whole, the MIDI input names, and whether a refresh of both is in flight.
struct AudioState {
  bool audio_open = false;
  AudioWatch audio_watch;
  nlohmann::json audio_devices;
  std::vector<std::string> midi_inputs;
  // When the MIDI inputs were last asked for while an input menu stays open (frame time; 0 never).
  double midi_asked_at = 0;
  bool device_lists_requested = false;
};
AudioState& audio_state(App& app);
const AudioState& audio_state(const App& app);

// The names of a report list: the text "name" of each of its object elements; others are skipped.
std::vector<std::string> collect_names(const nlohmann::json& list);

struct DriverEntry {
  std::string id, name, note;
  bool control_panel = false;
};
// What the window shows, read from an `audio_devices` result, and the window's outputs of one
// frame: the "audio_configure" arguments of a choice and the driver panel's request.
struct AudioPanelView {
  std::vector<std::string> outputs, inputs;
  std::vector<DriverEntry> drivers;
  std::string current_driver, current_output, current_input;
  std::uint64_t sample_rate = 0, buffer_size = 0;
  std::vector<std::uint64_t> sample_rates, buffer_sizes;  // of the current output device
  nlohmann::json current;                                 // the report's "current" object
  std::optional<nlohmann::json> pending_args;
  bool open_control_panel = false;
};
AudioPanelView audio_panel_view(const nlohmann::json& report);

// The arguments a choice sends: the driver by its name (the first other driver of that name;
// none when each has the current id), and the number of a rate or size entry (its default when
// the entry does not read).
std::optional<nlohmann::json> driver_choice(const AudioPanelView& view, const std::string& name);
std::uint64_t entry_number(const std::string& entry, std::string_view unit, std::uint64_t fallback);
// "in <i> ms   out <o> ms   round trip <t> ms", one decimal each.
std::string latency_line(const nlohmann::json& current);

// Shows the window while the audio toggle is on: anchored by its top-right corner 12 points
// left of the window's right edge (392 while the assistant panel shows) and 56 below the top;
// then asks for what the window chose as audio set-up requests.
void audio_settings_window(const views::ViewIo& io, AudioState& audio, float window_width);
// The frame loop's entry over the application's io and record.
void audio_settings_window(App& app, float window_width);

}  // namespace app::app

namespace app::audio_settings {

// One element of the report's "drivers" list; none unless it has a text "id" and "name". The
// note is empty when missing; the control panel is offered only for the JSON value true.
std::optional<app::DriverEntry> driver_entry(const nlohmann::json& element);

// "<n> Hz" and "<n> samples".
std::vector<std::string> rate_labels(const std::vector<std::uint64_t>& rates);
std::vector<std::string> size_labels(const std::vector<std::uint64_t>& sizes);

// The window's content into the current window; may fill `pending_args` and set
// `open_control_panel`.
void audio_settings_panel(const views::ViewIo& io, app::AudioState& audio, app::AudioPanelView& view);

}  // namespace app::audio_settings
