#pragma once
// The core commands' records in three lists, each naming its commands (the library's and the
// MIDI-learn module's records stand between them in the served order), and the records of
// every command module in this library.

#include <memory>

#include "engine/engine/command_table.h"

namespace engine {
class Engine;
struct EngineServices;
}  // namespace engine

namespace commands {

// project_get.
CommandList core_project();
// project_set through midi_devices: the project's other core entries, the undo history and
// the audio and MIDI devices.
CommandList core_history_devices();
// transport_play through master_match_loudness: transport, tracks, clips, devices, analysis.
CommandList core_editing();

// Fills this library's fields of `services`: the automation follow-up and tick, the stretch
// engine.
void add_services(engine::EngineServices& services);

// An engine answering the commands of this library only: the core runs and this library's
// modules in catalogue order, then `more` (a test's module from above this library), with this
// library's services. For tests of this layer; the program's engine comes from setup::new_engine. Any thread.
std::shared_ptr<engine::Engine> new_engine(double sample_rate = 48000, CommandList more = {});
// The same engine's command list.
CommandList library_commands();

}  // namespace commands
