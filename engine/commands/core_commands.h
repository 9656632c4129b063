#pragma once
// The core commands' records in three lists (the library's and the MIDI-learn module's records
// stand between them in the served order), each record written beside its handler
// (core_records.h), and this library's services.

#include "engine/engine/command_table.h"

namespace engine {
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

}  // namespace commands
