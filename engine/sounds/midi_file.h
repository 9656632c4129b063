#pragma once
// Standard MIDI files of the online library read as one list of notes in beats (quarter
// notes): every track's note-on and note-off pairs merged, plus the phrase's length. Tempo,
// meter and every other event are skipped, so the result does not depend on the file's tempo.
// Track data is read leniently; only the header can make a file fail.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace sounds::online {

struct MidiNote {
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
  double start = 0;   // beats
  double length = 0;  // beats
};

struct MidiPart {
  std::vector<MidiNote> notes;  // by start, then pitch
  double length = 0;            // beats
};

util::Result<MidiPart> parse_midi(std::string_view bytes);
// "cannot read <path>: <system error>" when the file cannot be read.
util::Result<MidiPart> read_midi(const std::filesystem::path& path);

}  // namespace sounds::online
