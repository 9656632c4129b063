/*
 * Connects the device and MIDI services an engine calls to the functions behind them. add_services
 * stores plain function pointers, so the adapters in the unnamed namespace hold no state and
 * receive the engine with each call.
 */
#include "engine/io/start.h"

#include <nlohmann/json.hpp>

#include "engine/commands/recording.h"
#include "engine/engine/audio_io.h"
#include "engine/engine/services.h"
#include "engine/io/io_thread.h"
#include "engine/midi_in/control.h"
#include "engine/midi_in/dispatch.h"
#include "engine/midi_route/route.h"

namespace io {
namespace {

commands::CmdResult cmd_devices(engine::Engine& engine) { return devices(engine); }
commands::CmdResult cmd_midi_devices(engine::Engine& engine) { return midi_devices(engine); }
commands::CmdResult cmd_control_panel(engine::Engine& engine) { return audio_control_panel(engine); }
// Copies the request into io::AudioConfig by position, so the order of the fields here must follow
// that type's declaration.
commands::CmdResult cmd_configure(engine::Engine& engine, const commands::AudioConfig& c) {
  return configure_audio(engine, AudioConfig{c.driver, c.input, c.output, c.sample_rate, c.buffer_size});
}

}  // namespace

void add_services(engine::EngineServices& services) {
  commands::AudioIo& fns = services.audio_io;
  fns.devices = &cmd_devices;
  fns.midi_devices = &cmd_midi_devices;
  fns.control_panel = &cmd_control_panel;
  fns.configure = &cmd_configure;
  fns.start_recording = &commands::start_recording;
  fns.finish_recording = &commands::finish_recording;
  services.learn_touch = &commands::midi_in::on_touched;
  services.midi_batch = &midi_in::apply_batch;
  services.io_server = &server_factory;
}

}  // namespace io
