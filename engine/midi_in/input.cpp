/*
 * Sorts one incoming message: on_cc gets the first look, and what it declines is copied into the
 * live-MIDI ring, after which the shared state is woken.
 */
#include "engine/midi_in/input.h"

#include <mutex>

#include "engine/engine/io_shared.h"
#include "engine/engine/midi_ctl.h"
#include "engine/midi_route/route.h"

namespace midi_in {

bool on_cc(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept {
  if (n < 3 || (bytes[0] & 0xF0) != 0xB0 || bytes[1] > 119) return false;
  // The low four bits count channels from 0, mappings from 1: the bytes B2 07 40 (hex) give
  // channel 3, controller 7, value 64.
  const std::uint8_t ch = static_cast<std::uint8_t>((bytes[0] & 0x0F) + 1);
  const std::uint8_t cc = bytes[1];
  engine::MidiControl& control = shared.midi_control;
  if (!control.learning() && !control.filter.mapped(port, ch, cc)) return false;
  control.queue.offer(engine::Hit{port, ch, cc, static_cast<std::uint8_t>(bytes[2] & 0x7F)});
  return true;
}

void input_callback(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes,
                    std::size_t n) noexcept {
  // Drops stray data bytes and system messages (0xF0 and up).
  if (n == 0 || bytes[0] < 0x80 || bytes[0] > 0xEF) return;
  if (on_cc(shared, port, bytes, n)) return;
  io::LiveMidi entry;
  entry.port = port;
  for (std::size_t i = 0; i < 3 && i < n; ++i) entry.msg[i] = bytes[i];
  {
    std::lock_guard lock(shared.midi_tx.mutex);
    shared.midi_tx.value.push(entry);
  }
  shared.wake();
}

}  // namespace midi_in
