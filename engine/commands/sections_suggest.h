#pragma once
// Song-section suggestions for an arrangement without markers: boundaries where the bar-by-bar
// level or the set of sounding tracks changes, named by their energy (Intro, Verse, Chorus,
// Bridge, Break, Outro, or Song for one section). Reads only the arrangement and the decoded
// audio the engine holds. The caller holds the engine lock; nothing is changed.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}

namespace automation_cmd {

struct SectionGuess {
  std::string name;    // "Verse 1", "Chorus 2", ... when a name occurs more than once
  double start = 0.0;  // seconds at the first bar line
  double end = 0.0;    // seconds at the closing bar line, within the song
  std::uint64_t bar = 0;
  std::uint64_t bars = 0;
  double level = 0.0;        // mean bar level in dB
  std::uint64_t tracks = 0;  // tracks sounding in at least half of the bars
};

// In time order; empty when no clip ends after 0 s. min_bars is the shortest section.
std::vector<SectionGuess> sections_suggest(const engine::EngineState& state, std::uint64_t min_bars);

// The suggestions as a JSON array of {"name", "start", "end", "bar", "bars", "level_db",
// "tracks"}, times to 3 decimals and levels to 1.
commands::Json sections_json(const std::vector<SectionGuess>& sections);

}  // namespace automation_cmd
