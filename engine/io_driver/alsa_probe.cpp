/*
 * Replaces alsa-lib's error printer with an empty handler, and tests for the sequencer by opening
 * and closing it.
 */
#include "engine/io_driver/alsa_probe.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace io_driver {
namespace {
void silent(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void quiet_alsa() noexcept {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&silent); });
}

bool alsa_sequencer_present() noexcept {
  // Must come before the open, whose failure alsa-lib would otherwise print.
  quiet_alsa();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(seq);
  return true;
}

}  // namespace io_driver
