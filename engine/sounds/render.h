#pragma once
// Auditions: a catalogue entry rendered off the audio thread into a short stereo buffer and
// played through the preview slot after the master. Audio files are decoded and cut (30 s,
// one-shots 10 s); instruments, kits, presets and patterns are played on a private scratch
// engine (its own project and threads, one process-wide mutex) in the song's tempo, meter
// and key, and bounced. The project is never touched.

#include <cstdint>
#include <string_view>

#include "engine/graph/preview.h"
#include "engine/sounds/item.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace sounds::preview {

// The entry rendered at `level_db` (clamped to -40..0) at the main engine's rate. Takes the
// main engine's lock briefly: the caller must not hold it.
util::Result<Buf> render(engine::Engine& engine, const Item& item, double level_db);

// Cuts both channels to the shorter, scales (normalising puts the peak at the level; else the
// peak stays under 0.98) and fades in 4 ms and out 30 ms.
void finish(Buf& buf, double rate, double level_db, bool normalise);

// Clicks of a count-in: 1600 Hz on each bar's first beat, 1000 Hz on the others, 30 ms each.
Buf count_in(std::uint32_t numerator, std::uint32_t denominator, std::uint32_t bars, double bpm, double rate);

// The notes of the audition phrase for a sound in a key: (start beat, length, pitch, velocity).
struct PhraseNote {
  double start, length;
  int pitch, velocity;
};
std::vector<PhraseNote> phrase(const Item& item, std::string_view key, std::string_view scale);

}  // namespace sounds::preview

namespace sounds {

// The "sound_preview" command.
commands::CmdResult preview_cmd(engine::Engine& engine, const commands::Json& args);

}  // namespace sounds
