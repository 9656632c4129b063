#pragma once
// The song's own chords for Doder: the instrument tracks (or the tracks named) rendered,
// level-matched into one mono signal and read as chords; then written as four-note chords on
// a muted instrument track "Doder Chords" whose notes play the carrier.

#include <string>
#include <string_view>
#include <vector>

#include "engine/chords/chords.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Project;
}

namespace vocoder_cmd {

struct ChordReading {
  std::vector<chords::Chord> chords;
  std::vector<std::string> read_from;  // the names of the tracks chosen, in order
};

// Before the edit, no engine lock held: renders and reads; changes nothing.
util::Result<ChordReading> read_chords(engine::Engine& engine, const commands::Json& chords_from,
                                       std::string_view target);

// Inside the edit: the "Doder Chords" track (reused or added) holding the reading as one MIDI
// clip. Its id, or an error text.
util::Result<std::string> write_chord_track(engine::EngineState& state, const ChordReading& reading);

}  // namespace vocoder_cmd
