#pragma once
// Brings this side into the program: the device operations behind the audio commands, the
// device server of the io thread, the control thread's batch handler and the command entry's
// MIDI learn hook, all as an engine's services.

namespace engine {
struct EngineServices;
}

namespace io {

// Fills this side's fields of `services`.
void add_services(engine::EngineServices& services);

}  // namespace io
