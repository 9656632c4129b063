#pragma once
// The device side of the audio io thread "tembrix-io": it owns an IoState for the thread's
// whole life and answers the engine's requests one at a time. Also the engine operations
// that send those requests and wait for the answer.

#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/engine/io_requests.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace io {

// What makes the server the engine's io thread runs (the engine services' io_server), over the
// engine's real-time state and controller link; the server first connects the MIDI inputs.
ServerFactory server_factory(engine::Engine& engine);

// Any thread but the io thread; each blocks until the io thread answers. Configure stops
// the transport first and, after a success at a new sample rate, rebuilds every device and
// decoded asset at that rate. Without the io thread: the closed-channel answers (an empty
// object for the two listings).
commands::CmdResult configure_audio(engine::Engine& engine, const AudioConfig& config);
nlohmann::json devices(engine::Engine& engine);
// The MIDI port JSON and "missing": the inputs a track names that are not connected now.
nlohmann::json midi_devices(engine::Engine& engine);
commands::CmdResult audio_control_panel(engine::Engine& engine);

}  // namespace io
