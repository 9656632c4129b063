#pragma once
// The MIDI input callback of an ordinary source: every channel message goes either to the
// tracks (the live-MIDI ring of the shared audio state) or, when it is a controller movement
// that a mapping claims or that MIDI learn waits for, to the MIDI control thread.

#include <cstddef>
#include <cstdint>

namespace io {
class Shared;
}

namespace midi_in {

// MIDI input threads; never waits. True when the message belongs to the control path of the
// engine whose shared state `shared` is (a controller its project maps, or any controller
// below 120 while it learns); it is then offered to that engine's control queue and must not
// reach the tracks.
bool on_cc(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept;

// MIDI input threads; never waits. One message of the source with port id `port`.
void input_callback(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept;

}  // namespace midi_in
