#pragma once
// Brings this side into the program: the device operations behind the audio commands, the
// device server of the io thread, the control thread's batch handler and the command entry's
// MIDI learn hook.

namespace io {

// Once per process, before the first engine is made (the io thread takes its server when it
// starts). Later calls do nothing.
void install();

}  // namespace io
