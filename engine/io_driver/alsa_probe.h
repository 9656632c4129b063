#pragma once
// ALSA without noise: alsa-lib prints its own complaints (no card, no sequencer) to
// standard error, which is not how this program talks; our callers report in their own
// words instead.

namespace io_driver {

// Silences alsa-lib's messages for the process; idempotent, any thread.
void quiet_alsa() noexcept;

// Whether the ALSA sequencer can be opened (false without /dev/snd/seq, as in containers).
bool alsa_sequencer_present() noexcept;

}  // namespace io_driver
