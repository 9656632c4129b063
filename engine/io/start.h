#pragma once
// Brings an engine's audio and MIDI side up: the command modules of this side, the io
// thread with its first configuration, and (once per process) the MIDI control thread.

#include <memory>

#include "engine/commands/cmd_result.h"
#include "engine/io/audio_config.h"

namespace engine {
class Engine;
}

namespace io {

// Once per process, before commands run: registers "audio_test_tone" and the MIDI module
// with the command router, the device operations of the audio commands and the MIDI learn
// hook of the command entry. start() calls it.
void install();

// Any thread but an audio callback; blocks for the first configuration. Starts the io thread
// for the engine and asks it for `first` (by default every choice left to it). A failure is
// written to standard error as "tembrix: audio not started: <reason>" and returned; the
// engine runs on without audio.
commands::CmdResult start(const std::shared_ptr<engine::Engine>& engine, const AudioConfig& first = {});

}  // namespace io
