#pragma once
// What the transport and device commands need of the audio input/output layer and of the
// recorder: part of the engine's services, filled by those layers. Without it the device
// commands answer that no audio layer is running, and recording finds no input.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// What recording answers when no track is armed, and when an audio pass has no input.
inline constexpr const char* k_no_armed_track =
    "no track is armed — arm a track first (track_set armed=true)";
inline constexpr const char* k_no_audio_input =
    "no audio input is open — pick an input with audio_configure (your user may also need access to the "
    "sound card)";

// One audio configuration request; absent values keep the current choice.
struct AudioConfig {
  std::optional<std::string> driver;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;
};

struct AudioIo {
  // Each asks the input/output thread and blocks until it answers.
  CmdResult (*devices)(engine::Engine&) = nullptr;
  CmdResult (*midi_devices)(engine::Engine&) = nullptr;
  CmdResult (*control_panel)(engine::Engine&) = nullptr;
  // Sends the configuration, waits for the answer and re-syncs the engine.
  CmdResult (*configure)(engine::Engine&, const AudioConfig&) = nullptr;
  // Starts a recording pass on the armed tracks (arguments of transport_record).
  CmdResult (*start_recording)(engine::Engine&, const Json& args) = nullptr;
  // Ends the running pass and turns what was recorded into clips or takes.
  CmdResult (*finish_recording)(engine::Engine&) = nullptr;
};

}  // namespace commands
